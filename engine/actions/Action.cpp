#include "engine/actions/Action.h"

#include <algorithm>

namespace engine {
namespace {
// Fixed frame steps summed in floats land a hair under the duration they should meet.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void FiniteTimeAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0;
    m_started = false;
}

void FiniteTimeAction::step(float dt) {
    // The first step only shows the start: an action begins on the frame it is run.
    if (!m_started) {
        m_started = true;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }
    update(isDone() ? 1.0f : m_elapsed / m_duration);
}

bool FiniteTimeAction::isDone() const { return m_started && m_elapsed + kTimeEpsilon >= m_duration; }

}  // namespace engine
