/*
 * Keeps one process-wide map from names to frames, and every operation goes straight to it.
 */
#include "engine/render/SpriteFrameCache.h"

namespace engine {

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return &cache;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) { m_frames.insert(name, frame); }

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const { return m_frames.find(name); }

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { m_frames.erase(name); }

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture) {
    // Compares texture pointers, not names, so frames cut from the same texture all go in one
    // pass, whatever they are called.
    m_frames.eraseIf([texture](const std::string&, SpriteFrame* frame) { return frame->getTexture() == texture; });
}

void SpriteFrameCache::removeSpriteFrames() { m_frames.clear(); }

}  // namespace engine
