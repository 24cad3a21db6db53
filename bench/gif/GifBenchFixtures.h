#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

// The benchmark animations, encoded once per process.
namespace gifbench {

struct Fixture {
    int width, height, frames;
    std::string bytes;
};

// 0: 480 x 270, 200 frames; 1: 1920 x 1080, 20 frames; both mixing every
// disposal method and transparency.
const Fixture& fixture(int which);

// Wall time of the timed loop, for per-frame figures in plain units.
class LoopTimer {
public:
    LoopTimer() : m_start(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// ms_per_frame, Mpx_per_s and a label, for state.iterations() passes over f's frames.
void setFrameCounters(benchmark::State& state, const Fixture& f, const LoopTimer& timer);

}  // namespace gifbench
