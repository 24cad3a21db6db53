/*
 * Sends time reads through one atomic pointer, where null stands for the monotonic clock; a guard
 * swaps its own clock in and keeps the displaced pointer to store back.
 */
#include "engine/base/Clock.h"

#include <time.h>

namespace engine {
namespace {

std::atomic<const Clock*> g_clockInUse{nullptr};

}  // namespace

MonotonicClock& MonotonicClock::instance() {
    static MonotonicClock clock;
    return clock;
}

long long MonotonicClock::nowMicros() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 5,999 ns give 2,000,005: the division drops what is below a microsecond.
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

long long clockMicros() {
    const Clock* clock = g_clockInUse.load();
    return clock ? clock->nowMicros() : MonotonicClock::instance().nowMicros();
}

ClockInUse::ClockInUse(const Clock& clock) : m_previous(g_clockInUse.exchange(&clock)) {}

ClockInUse::~ClockInUse() { g_clockInUse.store(m_previous); }

}  // namespace engine
