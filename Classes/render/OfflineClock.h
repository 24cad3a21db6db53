#pragma once

#include <atomic>

// The clock of an offline render. While one exists, getCurrentTime() (and so
// the core's play clock and the engine's frame loop) reads the microsecond
// count it is set to instead of the wall clock; sleeps elsewhere stay real.
// One at a time per process. Set from the render thread, read from any.
class OfflineClock {
public:
    explicit OfflineClock(long long startMicros);
    ~OfflineClock();  // gives the wall clock back
    OfflineClock(const OfflineClock&) = delete;
    OfflineClock& operator=(const OfflineClock&) = delete;

    void setMicros(long long micros) { sNowUs.store(micros); }
    long long micros() const { return sNowUs.load(); }

private:
    static long long now();
    static std::atomic<long long> sNowUs;
};

// Play time of frame k at fps frames a second: floor(k x 10^6 / fps) us.
long long frameTimeMicros(long long frame, int fps);
// The frame on screen at play time ms: the last one drawn at or before it.
long long frameShownAt(long long ms, int fps);
// Frames of a film of durationMs: ceil(durationMs x fps / 1000).
long long filmFrameCount(long long durationMs, int fps);
