#pragma once

#include <string>

#include "engine/base/RefMap.h"
#include "engine/render/SpriteFrame.h"

namespace engine {

// Sprite frames by name; the cache holds one reference on each. Main thread only.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Stores frame under name, replacing (and releasing) any frame of that name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    // Removes every frame that shows texture.
    void removeSpriteFramesFromTexture(Texture2D* texture);
    void removeSpriteFrames();
    size_t getSpriteFrameCount() const { return m_frames.size(); }

private:
    SpriteFrameCache() = default;
    RefMap<SpriteFrame> m_frames;
};

}  // namespace engine
