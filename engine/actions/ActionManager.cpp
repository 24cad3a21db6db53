/*
 * Keeps one list of action and target pairs and steps it in update(). Removal only marks entries;
 * removeMarked() erases them at once, or at the end of the outermost update() when one is running,
 * so indexes stay valid during the loop. update() calls stop() on an action that finishes, while a
 * removed one is released without it.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

namespace engine {

void ActionManager::addAction(Action* action, Node* target) {
    if (!action || !target) return;
    action->retain();
    m_entries.push_back(Entry{action, target});
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (Entry& entry : m_entries)
        if (!entry.removed && entry.action == action) entry.removed = true;
    removeMarked();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    for (Entry& entry : m_entries)
        if (entry.target == target) entry.removed = true;
    removeMarked();
}

void ActionManager::removeAllActions() {
    for (Entry& entry : m_entries) entry.removed = true;
    removeMarked();
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(), [target](const Entry& entry) {
        return !entry.removed && entry.target == target;
    }));
}

void ActionManager::removeMarked() {
    if (m_updateDepth > 0) return;
    // Released after the erase, so that code run by an action's destructor finds the list
    // consistent.
    std::vector<Action*> released;
    auto end = std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        if (entry.removed) released.push_back(entry.action);
        return entry.removed;
    });
    m_entries.erase(end, m_entries.end());
    for (Action* action : released) action->release();
}

void ActionManager::update(float dt) {
    ++m_updateDepth;
    // Actions added during a step lie past count and are left out of this pass. Entries are
    // reached by index because adding may reallocate the vector.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        // Checked before the target is touched, since a marked entry's node may already be
        // destroyed.
        if (m_entries[i].removed) continue;
        Node* target = m_entries[i].target;
        if (!target->isRunning() || target->isPaused()) continue;
        Action* action = m_entries[i].action;
        // Both stay alive through the step even if it removes the node from the scene.
        target->retain();
        action->retain();
        action->step(dt);
        if (action->isDone() && !m_entries[i].removed) {
            m_entries[i].removed = true;
            action->stop();
        }
        action->release();
        target->release();
    }
    --m_updateDepth;
    removeMarked();
}

}  // namespace engine
