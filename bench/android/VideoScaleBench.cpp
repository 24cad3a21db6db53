// Frames per second through the recording scaler's thread (flip, scale, convert),
// next to FFmpeg's swscale doing the same flip, scale and conversion in one call.
//   cmake --build build -j6 --target bench_android && build/bench_android
// A recording needs 18.5 frames per second (one per 54 ms of play time). For the
// scaler rows Time is per batch of 8 frames in flight; fps is the figure to read.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

#include "android/VideoScale.h"

namespace {

constexpr int kPlanar = 19;
constexpr int kInFlight = 8;  // below the queue capacity, so nothing is dropped

std::shared_ptr<unsigned char> capturedFrame(int w, int h) {
    std::shared_ptr<unsigned char> frame(new unsigned char[static_cast<size_t>(w) * h * 4],
                                         std::default_delete<unsigned char[]>());
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i) frame.get()[i] = static_cast<unsigned char>(i * 7);
    return frame;
}

template <typename Scaler>
void BM_ScalerThread(benchmark::State& state) {
    const int srcW = static_cast<int>(state.range(0)), srcH = static_cast<int>(state.range(1));
    const int dstW = static_cast<int>(state.range(2)), dstH = static_cast<int>(state.range(3));
    Scaler scaler(srcW, srcH, dstW, dstH, kPlanar);
    if (!scaler.startScale()) {
        state.SkipWithError("scaler refused the sizes");
        return;
    }
    const auto frame = capturedFrame(srcW, srcH);
    long long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < kInFlight; ++i) scaler.inputRawdata(frame, i);
        for (int i = 0; i < kInFlight; ++i) {
            std::shared_ptr<unsigned char> out;
            long long pts = 0;
            scaler.outputRawData(out, pts);
            frames += out != nullptr;
        }
    }
    scaler.stopScale();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Peer: swscale reads the bottom-up capture through a negative stride.
void BM_SwscalePeer(benchmark::State& state) {
    const int srcW = static_cast<int>(state.range(0)), srcH = static_cast<int>(state.range(1));
    const int dstW = static_cast<int>(state.range(2)), dstH = static_cast<int>(state.range(3));
    std::unique_ptr<SwsContext, decltype(&sws_freeContext)> context(
        sws_getContext(srcW, srcH, AV_PIX_FMT_RGBA, dstW, dstH, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr,
                       nullptr, nullptr),
        &sws_freeContext);
    const auto frame = capturedFrame(srcW, srcH);
    std::vector<unsigned char> out(static_cast<size_t>(dstW) * dstH * 3 / 2);
    const uint8_t* src[1] = {frame.get() + static_cast<size_t>(srcH - 1) * srcW * 4};
    const int srcStride[1] = {-srcW * 4};
    uint8_t* dst[3] = {out.data(), out.data() + dstW * dstH, out.data() + dstW * dstH + dstW * dstH / 4};
    const int dstStride[3] = {dstW, dstW / 2, dstW / 2};
    for (auto _ : state) {
        sws_scale(context.get(), src, srcStride, 0, srcH, dst, dstStride);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void recordingSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"srcW", "srcH", "dstW", "dstH"})->Args({1080, 1920, 540, 960})->Args({720, 1280, 720, 1280});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_ScalerThread, VideoScale2YUV420Planar)->Apply(recordingSizes);
BENCHMARK_TEMPLATE(BM_ScalerThread, VideoScale2YUV420SemiPlanar)->Apply(recordingSizes);
BENCHMARK(BM_SwscalePeer)->Apply(recordingSizes);
