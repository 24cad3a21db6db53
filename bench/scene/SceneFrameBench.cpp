// The player's frame on Mesa's software renderer with 2 threads: the HelloWorld
// scene at 960 x 540 with a 1280 x 720 H.264 clip drawing on its video layer, 20
// sprites and a label, frames driven as fast as they come (no 30 fps pacing), the
// core's play step before each frame.
//   cmake --build build --target bench_scene && build/bench_scene
// BM_SceneFrameRecording: recording on (960 x 540 I420; the 54 ms gate reads the
// frame back about every second frame at 30 fps of play time, the scaler converts
// on its thread, a host thread pulls). BM_SceneFrame is the same frame without
// recording. fps is the frame rate the main thread can sustain; Time is its time
// per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EngineRunner.h"
#include "TavoInterface.h"
#include "core/StagePlayerController.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace {

// Mesa reads this when the first context is made, before any benchmark runs.
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);

const std::string& clipPath() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "tavo-bench-scene-720p-20s.mp4").string();
        if (!std::filesystem::exists(p)) {
            const std::string command = "ffmpeg -nostdin -y -f lavfi -i testsrc2=s=1280x720:r=30 -t 20 -c:v libx264 "
                                        "-pix_fmt yuv420p -crf 23 '" + p + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) return std::string();
        }
        return p;
    }();
    return path;
}

engine::Texture2D* checkerTexture() {
    constexpr int kSize = 256;
    std::vector<unsigned char> bytes(kSize * kSize * 4);
    for (int i = 0; i < kSize * kSize; ++i) {
        const bool light = ((i % kSize) / 32 + (i / kSize) / 32) % 2 == 0;
        bytes[i * 4] = light ? 230 : 40;
        bytes[i * 4 + 1] = 120;
        bytes[i * 4 + 2] = light ? 40 : 230;
        bytes[i * 4 + 3] = 200;
    }
    auto* image = new engine::Image();
    image->initWithRawData(bytes.data(), bytes.size(), kSize, kSize, 8);
    auto* texture = new engine::Texture2D();
    texture->initWithImage(image);
    image->release();
    texture->autorelease();
    return texture;
}

// Starts the engine with the clip playing; false (and the reason) when it can't.
bool startFilm(benchmark::State& state) {
    if (clipPath().empty()) {
        state.SkipWithError("could not make the 720p clip with ffmpeg");
        return false;
    }
    EngineStartOptions options;
    options.pacing = EngineStartOptions::Pacing::Lockstep;  // on the real clock: the frames set the pace
    EngineRunner& runner = EngineRunner::getInstance();
    if (runner.start(options) != 0) {
        state.SkipWithError("engine did not start");
        return false;
    }
    TavoSetLogLevel(0);  // the scene starts the log at debug level; keep the figures readable
    HelloWorld* scene = runner.getScene();
    engine::Texture2D* texture = checkerTexture();
    for (int i = 0; i < 20; ++i) {
        auto* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setPosition(engine::Vec2(80.0f + (i % 5) * 200, 80.0f + (i / 5) * 120));
        scene->getScaleLayer()->addChild(sprite);
    }
    auto* label = engine::Label::createWithSystemFont("一段二十四个字的字幕在这里显示给观众看看吧好不好呢", "Helvetica", 32,
                                                      engine::Size(), engine::TextHAlignment::CENTER,
                                                      engine::TextVAlignment::CENTER);
    label->setPosition(engine::Vec2(480, 60));
    scene->getTextLayer()->addChild(label);

    const std::string film = R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)"
                             R"({"type":10,"start_time":0,"duration":20000,"source":")" +
                             clipPath() + R"(","id":11}]})";
    TavoCore* core = scene->getCore();
    TavoSetDataSource("", film, "", true, true);
    core->runLoopIteration();
    runner.stepFrame();
    core->runLoopIteration();
    TavoPlay(false);
    // A second of play lets the pipeline fill before measuring.
    const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < warmUpEnd) {
        core->runLoopIteration();
        runner.stepFrame();
    }
    if (!g_bVideoLayerDraw) {
        state.SkipWithError("the clip is not drawing");
        runner.stop();
        return false;
    }
    return true;
}

void runFrames(benchmark::State& state, bool recording) {
    if (!startFilm(state)) return;
    EngineRunner& runner = EngineRunner::getInstance();
    TavoCore* core = runner.getScene()->getCore();
    std::atomic<bool> pulling{recording};
    std::atomic<long long> recorded{0};
    std::thread encoder;
    if (recording) {
        TavoStartRecord(960, 540, 19);
        encoder = std::thread([&] {
            while (pulling) {
                std::shared_ptr<unsigned char> frame;
                long long pts = 0;
                TavoGetFrameRawData(frame, pts);
                if (frame) ++recorded;
            }
        });
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        core->runLoopIteration();
        runner.stepFrame();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    pulling = false;
    TavoStopRecord();  // wakes the puller
    if (encoder.joinable()) encoder.join();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (recording) state.counters["recorded_fps"] = recorded / seconds;
    TavoStop();
    runner.stop();
}

void BM_SceneFrame(benchmark::State& state) { runFrames(state, false); }
void BM_SceneFrameRecording(benchmark::State& state) { runFrames(state, true); }

BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneFrameRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
