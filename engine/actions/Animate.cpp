/*
 * Builds frame animations and plays them on a sprite. An Animation holds the frames and their
 * timing; an Animate turns the progress it is given into a frame index and sets that frame on its
 * target. startWithTarget() has to come before update(), which does nothing without a sprite, and
 * stop() puts back the earlier frame if one was saved.
 */
#include "engine/actions/Animate.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace engine {

Animation* Animation::create() {
    auto* animation = new Animation();
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops) {
    Animation* animation = create();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    animation->m_delayPerUnit = delayPerUnit;
    animation->m_loops = loops;
    return animation;
}

Animation::~Animation() {
    for (SpriteFrame* frame : m_frames) frame->release();
}

// Null frames are skipped and add no time: 4 entries with one null at 0.1 s each last 0.3 s per
// loop.
void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame->retain();
    m_frames.push_back(frame);
}

bool Animation::addSpriteFrameWithFile(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) {
        log("Animation: can't add frame \"%s\"", filename.c_str());
        return false;
    }
    const Size size = texture->getContentSize();
    addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height)));
    return true;
}

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* animate = new Animate(animation);
    animate->autorelease();
    return animate;
}

// The duration is read once, here, while update() reads frames and loops afresh, so later changes
// to the animation don't alter it.
Animate::Animate(Animation* animation) : FiniteTimeAction(animation->getDuration()), m_animation(animation) {
    m_animation->retain();
}

Animate::~Animate() {
    forgetOriginalFrame();
    m_animation->release();
}

void Animate::forgetOriginalFrame() {
    if (m_originalFrame) m_originalFrame->release();
    m_originalFrame = nullptr;
}

void Animate::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_sprite = dynamic_cast<Sprite*>(target);
    // No frame has this index, so the first update() sets a frame even when it is frame 0.
    m_shownIndex = SIZE_MAX;
    forgetOriginalFrame();
    if (m_sprite && m_animation->getRestoreOriginalFrame()) {
        m_originalFrame = m_sprite->getSpriteFrame();
        if (m_originalFrame) m_originalFrame->retain();
    }
}

void Animate::stop() {
    if (m_sprite && m_originalFrame) m_sprite->setSpriteFrame(m_originalFrame);
    forgetOriginalFrame();
    m_sprite = nullptr;
    FiniteTimeAction::stop();
}

void Animate::update(float progress) {
    const auto& frames = m_animation->getFrames();
    if (!m_sprite || frames.empty()) return;
    // Counts frames across all loops: 4 frames, 2 loops and progress 0.625 give position 5, and 5
    // % 4 shows frame 1. The 1e-4 lifts a position rounded to just under a whole number. Progress
    // 1 is handled apart, because position 8 would wrap to frame 0.
    const double position = static_cast<double>(progress) * frames.size() * m_animation->getLoops();
    size_t index = progress >= 1.0f ? frames.size() - 1
                                    : static_cast<size_t>(std::floor(position + 1e-4)) % frames.size();
    if (index == m_shownIndex) return;
    m_shownIndex = index;
    m_sprite->setSpriteFrame(frames[index]);
}

}  // namespace engine
