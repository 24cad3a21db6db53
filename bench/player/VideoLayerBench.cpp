// The video layer drawing a 1280 x 720 H.264 clip into a 960 x 540 frame on 2
// llvmpipe threads: frames per second live (one picture taken per draw, each
// draw uploads 3.7 MB) and in render mode (prepareFrame for the frame's clip time,
// every picture decoded), with glReadPixels each frame as a recording or export does.
//   cmake --build build --target bench_player && ./build/bench_player --benchmark_filter=Layer
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchClip.h"
#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/scene/Scene.h"
#include "player/MediaReader.h"
#include "player/VideoLayer.h"

namespace {

// Mesa reads this when the first context is made, before any benchmark runs.
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kFramesPerRun = 150;  // 5 s of film at 30 fps

struct LayerScene {
    engine::Director* director = engine::Director::getInstance();
    VideoLayer* layer = nullptr;
    std::shared_ptr<MediaReader> reader;
    std::atomic<long long> playTimeMs{0};  // the frame being drawn

    LayerScene(const std::string& path, bool renderMode) {
        engine::HeadlessGLView* view = engine::HeadlessGLView::create("VideoLayerBench", engine::Size(kWidth, kHeight));
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
        director->setAnimationInterval(1.0 / 30);
        engine::Scene* scene = engine::Scene::create();
        VideoLayer::Options options;
        options.waitForPictures = renderMode;
        options.playTimeMs = [this] { return playTimeMs.load(); };
        layer = VideoLayer::create(std::move(options));
        scene->addChild(layer);
        director->runWithScene(scene);
        reader = std::make_shared<MediaReader>(path, renderMode);
        reader->start([this](int w, int h) { layer->setParams(w, h, reader); });
        layer->beginDrawFrame();
    }
    ~LayerScene() {
        layer->endDrawFrame();
        reader->stop();
        director->purge();
    }
};

void runFrames(benchmark::State& state, bool renderMode) {
    const std::string& path = benchclip::clip720p();
    if (path.empty()) {
        state.SkipWithError("could not make the 720p clip with ffmpeg");
        return;
    }
    std::vector<unsigned char> frame(kWidth * kHeight * 4);
    double seconds = 0;
    long long frames = 0;
    for (auto _ : state) {
        LayerScene scene(path, renderMode);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            scene.playTimeMs = i * 1000LL / 30;
            if (renderMode && !scene.layer->prepareFrame(scene.playTimeMs)) {
                state.SkipWithError("the clip stalled");
                return;
            }
            scene.director->stepFixedFrame();
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        frames += kFramesPerRun;
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["fps"] = frames / seconds;
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    state.counters["lp_threads"] = kThreads == 0 ? std::atoi(std::getenv("LP_NUM_THREADS")) : -1;
}

void BM_VideoLayerLive720p(benchmark::State& state) { runFrames(state, false); }
void BM_VideoLayerRenderMode720p(benchmark::State& state) { runFrames(state, true); }

BENCHMARK(BM_VideoLayerLive720p)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_VideoLayerRenderMode720p)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
