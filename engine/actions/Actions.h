#pragma once

#include <functional>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Types.h"

namespace engine {

// Every create() returns an autoreleased action.

// Moves the target in a straight line to an end position.
class MoveTo : public FiniteTimeAction {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

private:
    MoveTo(float duration, const Vec2& position) : FiniteTimeAction(duration), m_end(position) {}
    Vec2 m_start;
    Vec2 m_end;
};

class DelayTime : public FiniteTimeAction {
public:
    static DelayTime* create(float duration);
    void update(float) override {}

private:
    explicit DelayTime(float duration) : FiniteTimeAction(duration) {}
};

// Calls a function once, on the frame it is reached.
class CallFunc : public FiniteTimeAction {
public:
    static CallFunc* create(std::function<void()> function);
    void startWithTarget(Node* target) override;
    void update(float) override;

private:
    explicit CallFunc(std::function<void()> function) : FiniteTimeAction(0), m_function(std::move(function)) {}
    std::function<void()> m_function;
    bool m_called = false;
};

// Runs actions one after the other; a zero-length action that follows a finished
// one runs on the same frame.
class Sequence : public FiniteTimeAction {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Sequence* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return m_current >= m_actions.size(); }
    void update(float) override {}

private:
    explicit Sequence(float duration) : FiniteTimeAction(duration) {}
    ~Sequence() override;
    std::vector<FiniteTimeAction*> m_actions;  // retained
    size_t m_current = 0;
};

// Runs an action times times. Each repetition after the first starts on the frame
// after the previous one ended, so what the action restores at its end (the
// original frame of an animation) shows for one frame in between. kRepeatForever
// repeats until the action is stopped.
class Repeat : public FiniteTimeAction {
public:
    // Repetitions of an instant action run on one frame up to this many; the
    // rest continue on the following frames.
    static constexpr unsigned int kMaxInstantRunsPerFrame = 100000;

    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }
    void update(float) override {}

private:
    Repeat(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    FiniteTimeAction* m_inner;  // retained
    unsigned int m_times;
    unsigned int m_completed = 0;
    bool m_restartPending = false;
    bool m_done = false;
};

}  // namespace engine
