// The GIF players on real GL (Mesa's software renderer): what a cached player
// pays at init (decode, composite and upload every frame) and what an instant
// player pays per frame change (composite one frame and re-upload it). Compare
// with BM_LoadAndCompositeEveryFrame for the share of the uploads.
//   cmake --build build --target bench_gif && build/bench_gif --benchmark_filter=Gif[A-Z]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GifBenchFixtures.h"
#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "gif/CacheGif.h"
#include "gif/InstantGif.h"

namespace {

// As the engine benchmark: llvmpipe's thread count fixed so figures compare across machines.
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);
// Every benchmark frame has delay 4 (40 ms), which plays as 50 ms.
constexpr uint32_t kFrameMs = 50;

// A GL view for the benchmark's life and the fixture as a file; both go with it.
class PlayerBench {
public:
    explicit PlayerBench(const gifbench::Fixture& f)
        : m_path("/tmp/tavo_gif_bench_" + std::to_string(getpid()) + "_" + std::to_string(f.width) + ".gif") {
        if (FILE* file = fopen(m_path.c_str(), "wb")) {
            m_written = fwrite(f.bytes.data(), 1, f.bytes.size(), file) == f.bytes.size();
            m_written = fclose(file) == 0 && m_written;
        }
        engine::HeadlessGLView* view = engine::HeadlessGLView::create("bench", engine::Size(960, 540));
        if (view) engine::Director::getInstance()->setOpenGLView(view);
        m_ready = m_written && view;
    }
    ~PlayerBench() {
        engine::Director::getInstance()->purge();
        remove(m_path.c_str());
    }
    bool ready() const { return m_ready; }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
    bool m_written = false;
    bool m_ready = false;
};

void BM_CacheGifInit(benchmark::State& state) {
    const gifbench::Fixture& f = gifbench::fixture(int(state.range(0)));
    PlayerBench bench(f);
    if (!bench.ready()) return state.SkipWithError("no GL view or fixture file");
    gifbench::LoopTimer timer;
    for (auto _ : state) {
        CacheGif* player = CacheGif::create(bench.path());
        if (!player) return state.SkipWithError("CacheGif does not load the fixture");
        player->retain();
        engine::AutoreleasePool::getInstance().clear();
        player->release();  // its textures and sprite frames go with it
    }
    gifbench::setFrameCounters(state, f, timer);
    state.counters["lp_threads"] = kThreads == 0 ? std::atoi(std::getenv("LP_NUM_THREADS")) : -1;
}

void BM_InstantGifEveryFrame(benchmark::State& state) {
    const gifbench::Fixture& f = gifbench::fixture(int(state.range(0)));
    PlayerBench bench(f);
    if (!bench.ready()) return state.SkipWithError("no GL view or fixture file");
    InstantGif* player = InstantGif::create(bench.path());
    if (!player) return state.SkipWithError("InstantGif does not load the fixture");
    player->retain();
    player->unscheduleUpdate();
    gifbench::LoopTimer timer;
    for (auto _ : state) {
        // One pass over the animation; the last step wraps to frame 0.
        for (int i = 0; i < f.frames; ++i) player->updateGif(kFrameMs);
        benchmark::DoNotOptimize(player->getTexture());
    }
    gifbench::setFrameCounters(state, f, timer);
    state.counters["lp_threads"] = kThreads == 0 ? std::atoi(std::getenv("LP_NUM_THREADS")) : -1;
    player->release();
}

}  // namespace

BENCHMARK(BM_CacheGifInit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstantGifEveryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
