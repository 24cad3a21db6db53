#pragma once

#include "gif/Movie.h"

namespace engine {
class SpriteFrame;
}

// One cached GIF frame: its timing and the sprite frame that shows it, on
// which it holds one reference.
class GifSprieFrame {
public:
    GifSprieFrame() = default;
    virtual ~GifSprieFrame();
    GifSprieFrame(const GifSprieFrame&) = delete;
    GifSprieFrame& operator=(const GifSprieFrame&) = delete;

    void setFrameData(FrameData data) { m_frameData = data; }
    // Retains the new frame (null allowed) and releases the old one.
    void setSpriteFrame(engine::SpriteFrame* frame);
    engine::SpriteFrame* getSpriteFrame() const { return m_pSpriteFrame; }
    uint32_t Index() const { return m_frameData.index; }
    uint32_t Duration() const { return m_frameData.duration; }

private:
    FrameData m_frameData{0, UINT32_MAX};
    engine::SpriteFrame* m_pSpriteFrame = nullptr;  // retained
};
