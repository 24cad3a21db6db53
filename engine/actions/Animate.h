#pragma once

#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/render/SpriteFrame.h"

namespace engine {

class Sprite;

// Frames shown one after another, delayPerUnit seconds each, loops times over.
// Holds one reference on each frame.
class Animation : public Ref {
public:
    static Animation* create();  // autoreleased
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops = 1);

    void addSpriteFrame(SpriteFrame* frame);
    // The whole image file as one frame; false (and a log line) when it can't be loaded.
    bool addSpriteFrameWithFile(const std::string& filename);
    const std::vector<SpriteFrame*>& getFrames() const { return m_frames; }

    void setDelayPerUnit(float seconds) { m_delayPerUnit = seconds; }
    float getDelayPerUnit() const { return m_delayPerUnit; }
    void setLoops(unsigned int loops) { m_loops = loops; }
    unsigned int getLoops() const { return m_loops; }
    // When set, the sprite shows the frame it had before the animation once it ends.
    void setRestoreOriginalFrame(bool restore) { m_restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return m_restoreOriginalFrame; }
    float getDuration() const { return m_delayPerUnit * m_frames.size() * m_loops; }

private:
    Animation() = default;
    ~Animation() override;
    std::vector<SpriteFrame*> m_frames;  // retained
    float m_delayPerUnit = 0;
    unsigned int m_loops = 1;
    bool m_restoreOriginalFrame = false;
};

// Plays an animation on a sprite. An animation without frames does nothing and
// ends at once.
class Animate : public FiniteTimeAction {
public:
    static Animate* create(Animation* animation);  // autoreleased; null without an animation
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    Animation* getAnimation() const { return m_animation; }

private:
    explicit Animate(Animation* animation);
    ~Animate() override;
    void forgetOriginalFrame();

    Animation* m_animation;             // retained
    SpriteFrame* m_originalFrame = nullptr;  // retained while running
    Sprite* m_sprite = nullptr;         // the target, when it is a sprite
    size_t m_shownIndex = SIZE_MAX;
};

}  // namespace engine
