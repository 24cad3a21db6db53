// Where a drawn frame of a film goes, item kind by item kind: each benchmark draws
// one 960 x 540 frame (clear, the items, glFinish) on Mesa's software renderer with
// 2 threads, as `tavo render` on 2 cores does, and BM_ReadBack reads one back.
//   cmake --build build --target bench_render && taskset -c 0,1 build/bench_render
// Read cpu_ms (every thread's CPU time per frame) more than Time on a shared machine.
// BM_Clear is the floor every drawn frame pays. A blurred picture is drawn like any
// picture (its blur is paid once, when it starts: bench_model_items). Upload figures
// (GIF pictures, label texts, animation frames) are what a frame costs when that item
// shows a new picture; a frame where nothing changed is not drawn at all.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/ReadBack.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "gif/InstantGif.h"

namespace {

// Mesa reads this when the first context is made, before any benchmark runs.
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);

constexpr int kWidth = 960;
constexpr int kHeight = 540;

// A photo-like picture (a gradient with texture), opaque or with a translucent band.
engine::Texture2D* pictureTexture(int width, int height, bool opaque, int seed = 0) {
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / width + seed * 40);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = static_cast<unsigned char>((x * 7 + y * 13 + seed * 50) & 0xff);
            p[3] = opaque || y > height / 4 ? 255 : 128;
        }
    }
    auto* texture = new engine::Texture2D();
    texture->initWithData(rgba.data(), rgba.size(), engine::Texture2D::PixelFormat::RGBA8888, width, height);
    texture->autorelease();
    return texture;
}

// A view and an empty scene for one benchmark; the director is purged when it goes.
class Stage {
public:
    Stage() {
        engine::Director* director = engine::Director::getInstance();
        director->setOpenGLView(engine::HeadlessGLView::create("ItemDrawBench", engine::Size(kWidth, kHeight)));
        engine::GLView* view = director->getOpenGLView();
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
        director->setAnimationInterval(1.0 / 30);
        director->setClearColor(engine::Color4F(0, 0, 0, 1));
        scene = engine::Scene::create();
        director->runWithScene(scene);
    }
    ~Stage() { engine::Director::getInstance()->purge(); }

    // One frame of 1/30 s, drawn whole; `beforeFrame` changes the scene first.
    void frame(const std::function<void()>& beforeFrame = nullptr) {
        engine::Director* director = engine::Director::getInstance();
        if (beforeFrame) beforeFrame();
        director->advanceScene(1.0f / 30);
        director->renderScene();
        glFinish();
        director->endFrame();
    }

    engine::Sprite* addPicture(engine::Node* parent, int width, int height, bool opaque) {
        auto* sprite = engine::Sprite::createWithTexture(pictureTexture(width, height, opaque));
        sprite->setPosition(kWidth / 2.0f, kHeight / 2.0f);
        parent->addChild(sprite);
        return sprite;
    }

    // A voice-over's two lines as the text item lays them out: per line a white halo
    // (the text with a 6-pixel outline) behind the text itself.
    std::vector<engine::Label*> addHaloLines(const std::string& first, const std::string& second) {
        std::vector<engine::Label*> labels;
        float y = 80;
        for (const std::string& line : {first, second}) {
            for (const bool halo : {true, false}) {
                auto* label = engine::Label::createWithSystemFont(line, "Helvetica", 32, engine::Size(),
                                                                  engine::TextHAlignment::CENTER);
                if (halo) {
                    label->setTextColor(engine::Color4B(255, 255, 255, 255));
                    label->enableOutline(engine::Color4B(255, 255, 255, 255), 6);
                } else {
                    label->setTextColor(engine::Color4B(20, 20, 20, 255));
                }
                label->setPosition(kWidth / 2.0f, y);
                scene->addChild(label);
                labels.push_back(label);
            }
            y -= 44;
        }
        return labels;
    }

    engine::Scene* scene = nullptr;  // the director's
};

// CPU seconds of the whole process, llvmpipe's threads included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// cpu_ms: the CPU time of a frame over every thread, steadier than its wall time on a busy machine.
void runFrames(benchmark::State& state, Stage& stage, const std::function<void()>& beforeFrame = nullptr) {
    stage.frame(beforeFrame);  // first uploads and program builds out of the figure
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) stage.frame(beforeFrame);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000 / double(state.iterations());
}

void BM_Clear(benchmark::State& state) {
    Stage stage;
    runFrames(state, stage);
}

// The background: a full-screen opaque picture, drawn without blending.
void BM_Background(benchmark::State& state) {
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, true);
    runFrames(state, stage);
}

// A full-screen picture with translucent pixels: drawn with blending.
void BM_BackgroundBlended(benchmark::State& state) {
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, false);
    runFrames(state, stage);
}

// The background under a camera zoomed to 1.2 (the layer scaled about the centre).
void BM_CameraZoom(benchmark::State& state) {
    Stage stage;
    auto* camera = engine::Layer::create();
    stage.scene->addChild(camera);
    stage.addPicture(camera, kWidth, kHeight, true);
    camera->setScale(1.2f);
    runFrames(state, stage);
}

// Two lines of subtitle with halos whose text stays (textures uploaded once).
void BM_HaloLabels(benchmark::State& state) {
    Stage stage;
    stage.addHaloLines("小兔子在草地上散步。", "A little rabbit walks in the meadow.");
    runFrames(state, stage);
}

// The same lines with a new text every frame: rasterised and uploaded each time.
void BM_HaloLabelsNewText(benchmark::State& state) {
    Stage stage;
    std::vector<engine::Label*> labels = stage.addHaloLines("小兔子在草地上散步。", "A little rabbit walks in the meadow.");
    int count = 0;
    runFrames(state, stage, [&] {
        const std::string number = std::to_string(count++ % 1000);
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setString((i < 2 ? "小兔子在草地上散步。" : "A little rabbit walks. ") + number);
    });
}

// A 120 x 120 GIF (the example's butterfly) whose picture changes on every frame
// (uploaded each time), against the same GIF standing still.
void gifFrames(benchmark::State& state, bool moving) {
    const std::string path = "/tmp/tavo_bench_gif_" + std::to_string(getpid()) + ".gif";
    const std::string command = "/usr/bin/convert -size 120x120 -delay 3 xc:red xc:blue xc:green xc:yellow -loop 0 '" +
                                path + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("could not make the GIF with ImageMagick");
        return;
    }
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, true);
    InstantGif* gif = InstantGif::create(path.c_str());
    std::remove(path.c_str());
    if (!gif) {
        state.SkipWithError("the GIF did not load");
        return;
    }
    gif->setPosition(620, 300);
    stage.scene->addChild(gif);
    if (!moving) gif->unscheduleUpdate();
    runFrames(state, stage);
}
void BM_GifNewPicture(benchmark::State& state) { gifFrames(state, true); }
void BM_GifStill(benchmark::State& state) { gifFrames(state, false); }

// A frame animation of 200 x 200 pictures over the background, showing its next
// picture every frame (each picture uploaded once, when the animation starts).
void BM_AnimationFrame(benchmark::State& state) {
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, true);
    std::vector<engine::Texture2D*> pictures;
    for (int i = 0; i < 9; ++i) pictures.push_back(pictureTexture(200, 200, false, i));
    for (auto* picture : pictures) picture->retain();
    auto* sprite = engine::Sprite::createWithTexture(pictures[0]);
    sprite->setPosition(300, 330);
    stage.scene->addChild(sprite);
    size_t next = 0;
    runFrames(state, stage, [&] { sprite->setTexture(pictures[++next % pictures.size()]); });
    for (auto* picture : pictures) picture->release();
}

// The example's busiest kind of frame: background, a GIF changing picture, two halo lines.
void BM_ExampleFrame(benchmark::State& state) {
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, true);
    auto* gifPicture = engine::Sprite::createWithTexture(pictureTexture(120, 120, false, 1));
    gifPicture->setPosition(620, 300);
    stage.scene->addChild(gifPicture);
    stage.addHaloLines("小兔子在草地上散步。", "A little rabbit walks in the meadow.");
    std::vector<unsigned char> rgba(120 * 120 * 4);
    int count = 0;
    runFrames(state, stage, [&] {
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i + count);
        ++count;
        gifPicture->getTexture()->updateWithData(rgba.data(), 120, 120);
    });
}

// The drawn frame read back upright, as the render does for every drawn frame.
void BM_ReadBack(benchmark::State& state) {
    Stage stage;
    stage.addPicture(stage.scene, kWidth, kHeight, true);
    stage.frame();
    std::vector<unsigned char> rgba(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        engine::readFramePixels(rgba.data(), kWidth, kHeight, true);
        benchmark::DoNotOptimize(rgba.data());
    }
}

BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Background)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundBlended)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraZoom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HaloLabels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HaloLabelsNewText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifNewPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExampleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
