#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Action;
class Node;

// Runs the actions of every node once per frame on the main thread. Holds one
// reference on each action until it is done or removed; targets are borrowed
// (a node removes its actions when it is destroyed). A target's actions run only
// while it is in the running scene and not paused.
class ActionManager {
public:
    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    void removeAllActions();
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void update(float dt);

private:
    struct Entry {
        Action* action;  // retained
        Node* target;    // borrowed
        bool removed = false;
    };
    void removeMarked();

    std::vector<Entry> m_entries;
    int m_updateDepth = 0;
};

}  // namespace engine
