#include "render/OfflineClock.h"

#include "common/TavoUtils.h"

std::atomic<long long> OfflineClock::sNowUs{0};

OfflineClock::OfflineClock(long long startMicros) {
    sNowUs.store(startMicros);
    setTimeSource(&OfflineClock::now);
}

OfflineClock::~OfflineClock() { setTimeSource(nullptr); }

long long OfflineClock::now() { return sNowUs.load(); }

long long frameTimeMicros(long long frame, int fps) { return frame * 1000000 / fps; }

long long frameShownAt(long long ms, int fps) {
    // Exact for rates below 1000: a frame time never rounds down onto a whole ms.
    return ms * fps / 1000;
}

long long filmFrameCount(long long durationMs, int fps) {
    if (durationMs <= 0) return 0;
    return (durationMs * fps + 999) / 1000;
}
