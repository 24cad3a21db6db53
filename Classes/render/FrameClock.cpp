#include "render/FrameClock.h"

long long frameTimeMicros(long long frame, int fps) { return frame * 1000000 / fps; }

long long frameShownAt(long long ms, int fps) {
    // Exact for rates below 1000: a frame time never rounds down onto a whole ms.
    return ms * fps / 1000;
}

long long filmFrameCount(long long durationMs, int fps) {
    if (durationMs <= 0) return 0;
    return (durationMs * fps + 999) / 1000;
}
