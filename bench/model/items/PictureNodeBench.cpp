// What a picture's start costs the engine's main thread, which waits for it: a
// 1920 x 1080 JPEG decoded, blurred at radius 70 on two worker threads and
// uploaded, against the peer figure of the same picture started without blur
// (decode and upload only). Mesa's software renderer on 2 threads.
//   cmake --build build --target bench_model_items && build/bench_model_items
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Layer.h"
#include "model/items/PictureNode.h"

namespace {

// Mesa reads this when the first context is made, before any benchmark runs.
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);

// A view, a layer and a 1920 x 1080 photo-like JPEG for the benchmark's lifetime.
class PictureStage {
public:
    PictureStage() : m_path("/tmp/tavo_bench_picture_" + std::to_string(getpid()) + ".jpg") {
        engine::Director* director = engine::Director::getInstance();
        director->setOpenGLView(engine::HeadlessGLView::create("PictureBench", engine::Size(960, 540)));
        m_layer = engine::Layer::create();
        m_layer->retain();
        constexpr int kW = 1920, kH = 1080;
        std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                unsigned char* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
                p[0] = static_cast<unsigned char>(x * 255 / kW);
                p[1] = static_cast<unsigned char>(y * 255 / kH);
                p[2] = static_cast<unsigned char>((x ^ y) & 0xff);
                p[3] = 255;
            }
        }
        engine::Image image;
        image.initWithRawData(rgba.data(), rgba.size(), kW, kH, 8);
        image.saveToFile(m_path, true);
    }
    ~PictureStage() {
        m_layer->release();
        engine::Director::getInstance()->purge();
        unlink(m_path.c_str());
    }
    engine::Layer* layer() const { return m_layer; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    engine::Layer* m_layer = nullptr;
};

void startAndStop(benchmark::State& state, int blur) {
    PictureStage stage;
    PictureNode picture(stage.layer(), 2, 0, 5000, 1, 0, 0, stage.path());
    picture.setParams(0, 0, -1, -1, -1, -1, -1, 0, blur);
    for (auto _ : state) {
        picture.startPlay();
        if (!picture.isPlaying()) state.SkipWithError("the picture did not start");
        picture.stopPlay();
        // Every start decodes anew, as a picture started after another film would.
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::AutoreleasePool::getInstance().clear();
    }
}

void BM_BlurredPictureStart(benchmark::State& state) { startAndStop(state, 1); }
void BM_PlainPictureStart(benchmark::State& state) { startAndStop(state, 0); }

BENCHMARK(BM_BlurredPictureStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPictureStart)->Unit(benchmark::kMillisecond);

}  // namespace
