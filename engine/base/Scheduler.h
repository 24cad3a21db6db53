#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Node;

// Per-frame and interval callbacks of nodes, run by the director once per frame
// on the main thread, in the order they were scheduled. A callback runs only
// while its node is in the running scene and not paused. The scheduler does not
// retain nodes; a node unschedules itself when it is destroyed.
class Scheduler {
public:
    // callback(dt) waits delay seconds, then runs every interval seconds (every
    // frame for 0), once and then repeat more times. dt is the time since its
    // last run. Scheduling the same key on the same node replaces the old entry.
    void schedule(std::function<void(float)> callback, Node* target, const std::string& key, float interval,
                  unsigned int repeat, float delay);
    void unschedule(const std::string& key, const Node* target);
    void unscheduleAllForTarget(const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    void unscheduleAll();

    void update(float dt);

private:
    struct Timer {
        std::function<void(float)> callback;
        Node* target;  // borrowed
        std::string key;
        double interval;
        unsigned int repeat;
        double delay;
        double elapsed = 0;
        unsigned int timesExecuted = 0;
        bool removed = false;
    };
    void removeMarked();
    void add(Timer timer);
    // Moves what other threads scheduled into m_timers (main thread).
    void adoptPending();
    void dropPending(const Node* target, const std::string* key);

    std::vector<Timer> m_timers;  // main thread only
    int m_updateDepth = 0;        // entries are only marked while update() walks them

    // The thread that runs update(); unknown before the first frame.
    std::atomic<std::thread::id> m_mainThread{};
    mutable std::mutex m_pendingMutex;
    std::vector<Timer> m_pending;  // guarded by m_pendingMutex
};

}  // namespace engine
