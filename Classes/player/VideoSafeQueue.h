#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/TavoLog.h"

// Bounded FIFO between two pipeline threads. Producers wait a bounded time for
// room; consumers never block, except through waitElem's bounded wait.
template <typename T>
class VideoSafeQueue {
public:
    static constexpr int kInsertWaitMs = 100;

    explicit VideoSafeQueue(int capacity) : m_nCapacity(capacity) {}
    VideoSafeQueue(const VideoSafeQueue&) = delete;
    VideoSafeQueue& operator=(const VideoSafeQueue&) = delete;

    // Waits up to 100 ms for room; false (elem not stored) when the queue stayed full.
    bool insertElem(T elem) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_roomFree.wait_for(lock, std::chrono::milliseconds(kInsertWaitMs),
                                 [this] { return static_cast<int>(m_elements.size()) < m_nCapacity; }))
            return false;
        m_elements.push_back(std::move(elem));
        m_elementAdded.notify_one();
        return true;
    }

    // Moves the oldest element into out; leaves out untouched when empty.
    bool getElem(T& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return popLocked(out);
    }

    // Like getElem, but waits up to timeoutMs for an element to arrive.
    bool waitElem(T& out, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_elementAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_elements.empty(); });
        return popLocked(out);
    }

    // Drops every element; returns how many there were.
    int clean() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_roomFree.notify_all();
        LOGI("clean queue");
        const int removed = static_cast<int>(m_elements.size());
        while (!m_elements.empty()) {
            LOGD("pop data");
            m_elements.pop_front();
        }
        return removed;
    }

    int size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_elements.size());
    }

private:
    bool popLocked(T& out) {
        if (m_elements.empty()) return false;
        out = std::move(m_elements.front());
        m_elements.pop_front();
        m_roomFree.notify_one();
        return true;
    }

    const int m_nCapacity;
    mutable std::mutex m_mutex;
    std::deque<T> m_elements;              // oldest first
    std::condition_variable m_roomFree;    // a removal or clean may have made room
    std::condition_variable m_elementAdded;
};
