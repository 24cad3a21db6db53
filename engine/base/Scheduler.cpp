/*
 * Timers live in one vector that the thread running update() walks by index, while requests from
 * other threads wait in m_pending until the next update() adopts them. Removal during the walk
 * just marks an entry, and the marked ones are swept once the walk ends, so indexes stay valid
 * while callbacks schedule and unschedule. Until the first update() has stored its thread id,
 * requests from the main thread queue up as well.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {
namespace {
// Accumulated frame times land a hair under an interval they should meet.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void Scheduler::schedule(std::function<void(float)> callback, Node* target, const std::string& key, float interval,
                         unsigned int repeat, float delay) {
    if (!callback || !target) return;
    Timer timer{std::move(callback), target, key, std::max(0.0f, interval), repeat, std::max(0.0f, delay)};
    if (std::this_thread::get_id() == m_mainThread.load()) {
        // Left in the queue, that older request would be adopted next frame and replace this newer
        // one.
        dropPending(target, &key);  // an older request from another thread
        add(std::move(timer));
        return;
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.push_back(std::move(timer));
}

void Scheduler::add(Timer timer) {
    // The replaced entry is marked, not overwritten, because update() may be running it. The new
    // one goes to the end, so rescheduling also moves a timer behind the others in run order.
    for (Timer& old : m_timers)
        if (!old.removed && old.target == timer.target && old.key == timer.key) old.removed = true;
    removeMarked();
    m_timers.push_back(std::move(timer));
}

void Scheduler::adoptPending() {
    std::vector<Timer> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        pending.swap(m_pending);
    }
    for (Timer& timer : pending) add(std::move(timer));
}

// A null target or key matches anything, so two nulls empty the queue.
void Scheduler::dropPending(const Node* target, const std::string* key) {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Timer& t) {
                                       return (!target || t.target == target) && (!key || t.key == *key);
                                   }),
                    m_pending.end());
}

void Scheduler::unschedule(const std::string& key, const Node* target) {
    dropPending(target, &key);
    for (Timer& timer : m_timers)
        if (!timer.removed && timer.target == target && timer.key == key) timer.removed = true;
    removeMarked();
}

void Scheduler::unscheduleAllForTarget(const Node* target) {
    dropPending(target, nullptr);
    for (Timer& timer : m_timers)
        if (timer.target == target) timer.removed = true;
    removeMarked();
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    auto matches = [&](const Timer& timer) { return !timer.removed && timer.target == target && timer.key == key; };
    if (std::any_of(m_timers.begin(), m_timers.end(), matches)) return true;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return std::any_of(m_pending.begin(), m_pending.end(), matches);
}

void Scheduler::unscheduleAll() {
    dropPending(nullptr, nullptr);
    for (Timer& timer : m_timers) timer.removed = true;
    removeMarked();
}

void Scheduler::removeMarked() {
    if (m_updateDepth > 0) return;
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [](const Timer& t) { return t.removed; }),
                   m_timers.end());
}

void Scheduler::update(float dt) {
    m_mainThread.store(std::this_thread::get_id());
    adoptPending();
    ++m_updateDepth;
    // Callbacks may schedule more timers (appended, first run next frame) or remove any.
    const size_t count = m_timers.size();
    // The count is fixed before the walk, and each step indexes afresh because a callback may grow
    // the vector.
    for (size_t i = 0; i < count; ++i) {
        if (m_timers[i].removed) continue;
        Node* target = m_timers[i].target;
        if (!target->isRunning() || target->isPaused()) continue;
        Timer& timer = m_timers[i];
        timer.elapsed += dt;
        // The first run waits for both: delay 1 and interval 0.5 make it due at 1.5 s, later ones
        // every 0.5 s.
        double due = timer.timesExecuted == 0 ? timer.delay + timer.interval : timer.interval;
        if (timer.elapsed + kTimeEpsilon < due) continue;
        const float elapsed = static_cast<float>(timer.elapsed);
        // Time past the due point carries over: 0.6 s against 0.5 leaves 0.1. A long frame still
        // gives one run per update.
        timer.elapsed = timer.interval > 0 ? std::max(0.0, timer.elapsed - due) : 0.0;
        // With repeat 2, the counts 0 and 1 pass and 2 is the last, making three runs.
        const bool last = timer.repeat != kRepeatForever && timer.timesExecuted >= timer.repeat;
        ++timer.timesExecuted;
        // Marked before the call, so the callback can schedule the same key again as a new entry.
        if (last) timer.removed = true;
        // Copy: the callback may unschedule itself or schedule others (reallocating m_timers).
        std::function<void(float)> callback = timer.callback;
        // The callback may drop the last other reference to its node; this one keeps it alive
        // until the call returns.
        target->retain();
        callback(elapsed);
        target->release();
    }
    --m_updateDepth;
    removeMarked();
}

}  // namespace engine
