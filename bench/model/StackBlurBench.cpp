// Stack blur of a 1920 × 1080 picture, as a blurred picture item starts.
//   cmake --build build -j6 --target bench_model && build/bench_model
// Reports ms per picture (Time) and megapixels per second; the radius 10 and 200
// rows show that the per-pixel cost hardly depends on the radius.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

#include "model/StackBlur.h"

namespace {

constexpr unsigned int kWidth = 1920, kHeight = 1080;

constexpr double kMegapixels = kWidth * kHeight / 1e6;

std::vector<unsigned char> picture() {
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    std::mt19937 rng(1);
    for (auto& b : pixels) b = static_cast<unsigned char>(rng());
    return pixels;
}

void BM_StackBlur(benchmark::State& state) {
    const auto radius = static_cast<unsigned int>(state.range(0));
    const int bands = static_cast<int>(state.range(1));
    auto pixels = picture();
    for (auto _ : state) {
        stackblur(pixels.data(), kWidth, kHeight, radius, bands);
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The machine's ceiling for two bands: two pictures blurred at once on one band
// each, sharing nothing. Time is per pair.
void BM_TwoPicturesAtOnce(benchmark::State& state) {
    auto first = picture(), second = picture();
    for (auto _ : state) {
        std::thread other([&] { stackblur(second.data(), kWidth, kHeight, 70, 1); });
        stackblur(first.data(), kWidth, kHeight, 70, 1);
        other.join();
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(2 * kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_StackBlur)
    ->ArgNames({"radius", "bands"})
    ->Args({70, 1})
    ->Args({70, 2})
    ->Args({10, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TwoPicturesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
