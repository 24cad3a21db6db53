#pragma once

#include <atomic>

namespace engine {

// A source of time in microseconds that never steps back. Readable from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual long long nowMicros() const = 0;
};

// CLOCK_MONOTONIC: what a change of the wall clock (NTP, a user setting the time)
// leaves alone. The clock in use unless another is.
class MonotonicClock final : public Clock {
public:
    static MonotonicClock& instance();
    long long nowMicros() const override;
};

// Time that moves only when told to: the film export's virtual clock, and tests'.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(long long startMicros = 0) : m_nowUs(startMicros) {}
    long long nowMicros() const override { return m_nowUs.load(); }
    void setMicros(long long micros) { m_nowUs.store(micros); }
    void advanceMicros(long long micros) { m_nowUs += micros; }

private:
    std::atomic<long long> m_nowUs;
};

// The one clock the frame loop's step, the core's play clock and the decoders'
// drop rule read: the monotonic clock unless a ClockInUse put another in place.
long long clockMicros();

// Puts `clock` in use for the guard's life, and the previous one back after it.
// The engine start installs the clock of its options this way; tests that run
// parts of the player without the engine install theirs. One at a time: guards
// nest, and are released in the reverse order. `clock` is borrowed and outlives the guard.
class ClockInUse {
public:
    explicit ClockInUse(const Clock& clock);
    ~ClockInUse();
    ClockInUse(const ClockInUse&) = delete;
    ClockInUse& operator=(const ClockInUse&) = delete;

private:
    const Clock* m_previous;
};

}  // namespace engine
