#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/TavoLog.h"

// Bounded FIFO between two pipeline threads. Producers wait a bounded time for
// room, or until room or close() (the render mode); consumers never block, except
// through waitElem's bounded wait.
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
        if (!m_roomFree.wait_for(lock, std::chrono::milliseconds(kInsertWaitMs), [this] { return hasRoomOrClosed(); }))
            return false;
        return pushLocked(std::move(elem));
    }

    // Waits until there is room, however long; false (elem not stored) once closed.
    bool insertElemWhenRoom(T elem) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_roomFree.wait(lock, [this] { return hasRoomOrClosed(); });
        return pushLocked(std::move(elem));
    }

    // Wakes every waiting producer; from now on nothing is stored.
    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        m_roomFree.notify_all();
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
    bool hasRoomOrClosed() const { return m_bClosed || static_cast<int>(m_elements.size()) < m_nCapacity; }

    bool pushLocked(T elem) {
        if (m_bClosed) return false;
        m_elements.push_back(std::move(elem));
        m_elementAdded.notify_one();
        return true;
    }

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
    bool m_bClosed = false;
    std::condition_variable m_roomFree;    // a removal or clean may have made room
    std::condition_variable m_elementAdded;
};
