#pragma once

#include <string>

// The 1280 x 720 H.264 clip the player benchmarks share, and running a peer tool quietly.
namespace benchclip {

constexpr int kClipFrames = 250;  // 10 s at 25 fps

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs argv with its output discarded; the wall time and peak memory of the child.
ChildRun runQuietly(const char* const argv[]);

// The clip, made once with ffmpeg in the temporary directory; empty when it cannot be made.
const std::string& clip720p();

}  // namespace benchclip
