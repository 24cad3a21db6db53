#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/TavoLog.h"

// Bounded FIFO between threads. Inserting never waits: when full, the new element
// is dropped. Taking waits at most one second for an element. Any thread may call
// any operation.
template <typename T>
class TavoSafeQueue {
public:
    explicit TavoSafeQueue(int capacity) : m_uCapacity(capacity > 0 ? static_cast<unsigned int>(capacity) : 0) {}

    void insertElem(T elem) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_elements.size() < m_uCapacity) {
            m_elements.push_back(std::move(elem));
            m_condition.notify_one();
        } else {
            LOGW("queue drop value");
        }
    }

    // Leaves `out` untouched when nothing came within the wait.
    void getElem(T& out) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_elements.empty() &&
            m_condition.wait_for(lock, std::chrono::milliseconds(kWaitMs)) == std::cv_status::timeout)
            return;
        if (m_elements.empty()) return;
        out = std::move(m_elements.front());
        m_elements.pop_front();
    }

    // Also wakes one waiter, which then finds the queue empty.
    void clean() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_condition.notify_one();
        m_elements.clear();
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_elements.size();
    }

    static constexpr int kWaitMs = 1000;

private:
    const unsigned int m_uCapacity;
    mutable std::mutex m_mutex;
    std::deque<T> m_elements;  // oldest first
    std::condition_variable m_condition;
};
