/*
 * Manages the one reference held on a sprite frame, giving it back on destruction.
 */
#include "gif/GifSprieFrame.h"

#include "engine/render/SpriteFrame.h"

GifSprieFrame::~GifSprieFrame() {
    if (m_pSpriteFrame) m_pSpriteFrame->release();
}

void GifSprieFrame::setSpriteFrame(engine::SpriteFrame* frame) {
    // Retaining first keeps the object alive when the same frame is set again.
    if (frame) frame->retain();
    if (m_pSpriteFrame) m_pSpriteFrame->release();
    m_pSpriteFrame = frame;
}
