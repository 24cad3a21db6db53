/*
 * Moves a node, waits, calls a function, or runs other actions in order or repeatedly. Each
 * create() autoreleases its object, so the caller must hand it on or retain it. Sequence and
 * Repeat hold a reference on their inner actions and drive them as the action manager would:
 * startWithTarget(), step() until isDone(), then stop(). An inner action is started only when its
 * turn comes, so it reads the node's state at that moment.
 */
#include "engine/actions/Actions.h"

#include "engine/scene/Node.h"

namespace engine {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo(duration, position);
    action->autorelease();
    return action;
}

void MoveTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Taken at the start rather than in create(), so a move later in a Sequence begins where the
    // earlier ones left the node.
    m_start = target->getPosition();
}

void MoveTo::update(float progress) {
    if (m_target) m_target->setPosition(m_start + (m_end - m_start) * progress);
}

DelayTime* DelayTime::create(float duration) {
    auto* action = new DelayTime(duration);
    action->autorelease();
    return action;
}

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc(std::move(function));
    action->autorelease();
    return action;
}

void CallFunc::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_called = false;
}

void CallFunc::update(float) {
    if (m_called) return;
    // Set before the call, so an update() made from inside the function cannot call it again;
    // startWithTarget() clears it for a repeat.
    m_called = true;
    if (m_function) m_function();
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    float duration = 0;
    for (FiniteTimeAction* action : actions)
        if (action) duration += action->getDuration();
    auto* sequence = new Sequence(duration);
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        action->retain();
        sequence->m_actions.push_back(action);
    }
    sequence->autorelease();
    return sequence;
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : m_actions) action->release();
}

void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_current = 0;
    if (!m_actions.empty()) m_actions[0]->startWithTarget(target);
}

void Sequence::stop() {
    if (m_current < m_actions.size()) m_actions[m_current]->stop();
    FiniteTimeAction::stop();
}

// Time past an action's end is dropped: a 0.1 s action stepped by 0.04 reads 0, 0.04, 0.08 and
// 0.12, and the next one starts on that fourth frame with 0, not 0.02.
void Sequence::step(float dt) {
    while (m_current < m_actions.size()) {
        FiniteTimeAction* action = m_actions[m_current];
        action->step(dt);
        if (!action->isDone()) return;
        action->stop();
        if (++m_current < m_actions.size()) m_actions[m_current]->startWithTarget(m_target);
        dt = 0;  // the next action starts on this frame without time of its own
    }
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* repeat = new Repeat(action, times);
    repeat->autorelease();
    return repeat;
}

// Repeating forever reports duration 0, so it adds nothing to a Sequence's length; 3 runs of a 2 s
// action report 6 s.
Repeat::Repeat(FiniteTimeAction* action, unsigned int times)
    : FiniteTimeAction(times == kRepeatForever ? 0 : action->getDuration() * times), m_inner(action), m_times(times) {
    m_inner->retain();
}

Repeat::~Repeat() { m_inner->release(); }

void Repeat::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_completed = 0;
    m_restartPending = false;
    m_done = m_times == 0;
    if (!m_done) m_inner->startWithTarget(target);
}

void Repeat::stop() {
    // While a restart is pending, step() has already stopped the inner action.
    if (!m_done && !m_restartPending) m_inner->stop();
    FiniteTimeAction::stop();
}

void Repeat::step(float dt) {
    unsigned int instantRuns = 0;
    while (!m_done) {
        if (m_restartPending) {
            m_restartPending = false;
            m_inner->startWithTarget(m_target);
        }
        m_inner->step(dt);
        if (!m_inner->isDone()) return;
        m_inner->stop();
        // The forever case is tested first, so m_completed is not counted up there and cannot
        // overflow.
        if (m_times != kRepeatForever && ++m_completed >= m_times) {
            m_done = true;
            return;
        }
        m_restartPending = true;
        // An action that takes time waits for the next frame; an instant one repeats now.
        if (m_inner->getDuration() > 0) return;
        if (m_times == kRepeatForever) return;  // never spin forever on an instant action
        // A count taken from a document (an empty animation repeated once per
        // millisecond of its item) must not stall the frame: the rest waits.
        if (++instantRuns >= kMaxInstantRunsPerFrame) return;
        dt = 0;
    }
}

}  // namespace engine
