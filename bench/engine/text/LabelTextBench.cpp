// A subtitle line as the text items draw it: 24 Chinese characters, size 32,
// a 6-pixel outline. "Uncached" starts each label with an empty glyph cache
// (fonts already open); "FirstInProcess" is the very first label of a process.
// Run: cmake --build build --target bench_engine_text && build/bench_engine_text
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphCache.h"
#include "engine/text/TextRasterizer.h"

namespace {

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

}  // namespace
