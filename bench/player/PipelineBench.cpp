// Decode-and-convert throughput of the video pipeline (MediaReader: read, decode and
// colour-conversion threads) on a 1280 x 720 H.264 clip, pulled as fast as pictures
// come (25 fps, so the drop rule never drops; no pacing), against
//   ffmpeg -threads 1 -i clip -pix_fmt rgba -f null -
// measured in the same run. Reproduce with:
//   cmake --build build --target bench_player && ./build/bench_player
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "BenchClip.h"
#include "player/MediaReader.h"

namespace {

constexpr int kFrames = benchclip::kClipFrames;
using Clock = std::chrono::steady_clock;

// Pictures per second of one full play through the pipeline.
double playThrough(const std::string& path, int& pictures) {
    MediaReader reader(path);
    const auto begin = Clock::now();
    reader.start(nullptr);
    pictures = 0;
    // Bounds the loop if pictures stop coming; the rate then uses the count reached so far.
    const auto deadline = begin + std::chrono::seconds(60);
    while (pictures < kFrames && Clock::now() < deadline) {
        std::shared_ptr<WrapRgba> picture;
        if (reader.getConvertedFrame(picture)) {
            benchmark::DoNotOptimize(picture->data.get());
            ++pictures;
        } else {
            std::this_thread::yield();
        }
    }
    // Read before stop(), so that shutting the reader down is not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    reader.stop();
    return pictures / seconds;
}

void BM_DecodeAndConvert720p(benchmark::State& state) {
    const std::string& path = benchclip::clip720p();
    if (path.empty()) {
        state.SkipWithError("could not make the 720p clip with ffmpeg");
        return;
    }
    const char* peer[] = {"ffmpeg", "-nostdin", "-threads", "1", "-i", path.c_str(), "-pix_fmt", "rgba",
                          "-f", "null", "-", nullptr};
    double oursFps = 0, peerFps = 0;
    long peerRssKb = 0;
    int pictures = 0;
    for (auto _ : state) {
        oursFps += playThrough(path, pictures);
        const benchclip::ChildRun run = benchclip::runQuietly(peer);
        if (!run.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        peerFps += kFrames / run.seconds;
        peerRssKb = std::max(peerRssKb, run.maxRssKb);
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double runs = static_cast<double>(state.iterations());
    state.counters["pictures"] = pictures;
    state.counters["tavo_fps"] = oursFps / runs;
    state.counters["ffmpeg_fps"] = peerFps / runs;
    state.counters["ratio"] = oursFps / peerFps;
    state.counters["tavo_peak_rss_MB"] = self.ru_maxrss / 1024.0;
    state.counters["ffmpeg_peak_rss_MB"] = peerRssKb / 1024.0;
}

BENCHMARK(BM_DecodeAndConvert720p)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
