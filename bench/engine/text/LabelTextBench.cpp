// A subtitle line as the text items draw it: 24 Chinese characters, size 32,
// a 6-pixel outline. "Uncached" starts each label with an empty glyph cache
// (fonts already open); "FirstInProcess" is the very first label of a process.
// "LabelNodeFrame" is a frame that makes, uploads and draws the Label node; the
// peer figure "EmptyFrame" is the same frame without it.
// Run: cmake --build build --target bench_engine_text && build/bench_engine_text
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphCache.h"
#include "engine/text/Label.h"
#include "engine/text/TextRasterizer.h"

namespace {

// Mesa reads this when the first context is made (as the engine's frame benchmark does).
const int kThreads = setenv("LP_NUM_THREADS", "2", 0);

const char* const kSubtitle = "清晨的阳光洒在小镇的街道上，孩子们背着书包去上学";

engine::FontDefinition subtitleFont() {
    engine::FontDefinition font;
    font.fontSize = 32;
    font.outlineSize = 6;
    font.outlineColor = {255, 255, 255, 255};
    font.fontColor = {83, 36, 34, 255};
    font.hAlignment = engine::TextHAlignment::CENTER;
    return font;
}

void clearGlyphCache() {
    std::lock_guard<std::recursive_mutex> lock(engine::FontLibrary::getInstance().mutex());
    engine::GlyphCache::getInstance().clear();
}

// Registered first so it runs first: fontconfig's set-up, opening the fonts and
// finding the fallbacks are in this one figure.
void BM_SubtitleLabelFirstInProcess(benchmark::State& state) {
    auto font = subtitleFont();
    for (auto _ : state) {
        auto bitmap = engine::TextRasterizer::render(kSubtitle, font);
        benchmark::DoNotOptimize(bitmap.rgba.data());
    }
}
BENCHMARK(BM_SubtitleLabelFirstInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SubtitleLabelUncached(benchmark::State& state) {
    auto font = subtitleFont();
    engine::TextRasterizer::render(kSubtitle, font);  // fonts opened, fallbacks found
    for (auto _ : state) {
        state.PauseTiming();
        clearGlyphCache();
        state.ResumeTiming();
        auto bitmap = engine::TextRasterizer::render(kSubtitle, font);
        benchmark::DoNotOptimize(bitmap.rgba.data());
    }
}
BENCHMARK(BM_SubtitleLabelUncached)->Unit(benchmark::kMillisecond);

void BM_SubtitleLabelCached(benchmark::State& state) {
    auto font = subtitleFont();
    engine::TextRasterizer::render(kSubtitle, font);
    for (auto _ : state) {
        auto bitmap = engine::TextRasterizer::render(kSubtitle, font);
        benchmark::DoNotOptimize(bitmap.rgba.data());
    }
}
BENCHMARK(BM_SubtitleLabelCached)->Unit(benchmark::kMillisecond);

// The Label node end to end: made, rasterised, uploaded and drawn in one frame
// (glyphs cached), beside the same frame without it.
void drawFrames(benchmark::State& state, bool withLabel) {
    auto* director = engine::Director::getInstance();
    auto* view = engine::HeadlessGLView::create("LabelBench", engine::Size(960, 540));
    if (!view) {
        state.SkipWithError("no EGL view");
        return;
    }
    director->setOpenGLView(view);
    view->setDesignResolutionSize(960, 540, engine::ResolutionPolicy::NO_BORDER);
    auto* scene = engine::Scene::create();
    director->runWithScene(scene);
    engine::TextRasterizer::render(kSubtitle, subtitleFont());
    for (auto _ : state) {
        engine::Label* label = nullptr;
        if (withLabel) {
            label = engine::Label::createWithSystemFont(kSubtitle, "Helvetica", 32, engine::Size(),
                                                        engine::TextHAlignment::CENTER,
                                                        engine::TextVAlignment::CENTER);
            label->enableOutline(engine::Color4B(255, 255, 255, 255), 6);
            label->setTextColor(engine::Color4B(83, 36, 34, 255));
            label->setPosition(480, 40);
            scene->addChild(label);
        }
        director->stepFixedFrame();
        if (label) label->removeFromParent();
    }
    director->purge();
}

void BM_SubtitleLabelNodeFrame(benchmark::State& state) { drawFrames(state, true); }
BENCHMARK(BM_SubtitleLabelNodeFrame)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) { drawFrames(state, false); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
