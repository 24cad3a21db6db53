#pragma once

// The frames of a film on its virtual clock.

// Play time of frame k at fps frames a second: floor(k x 10^6 / fps) us.
long long frameTimeMicros(long long frame, int fps);
// The frame on screen at play time ms: the last one drawn at or before it.
long long frameShownAt(long long ms, int fps);
// Frames of a film of durationMs: ceil(durationMs x fps / 1000).
long long filmFrameCount(long long durationMs, int fps);
