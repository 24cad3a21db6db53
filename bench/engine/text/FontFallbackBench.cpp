// Labels of random characters, as a host feeding arbitrary user text makes them: each
// render of 20 characters drawn from the whole Basic Multilingual Plane looks up, for
// every character the named font lacks, the font that draws it. "RandomTexts" renders
// 30 000 such labels and reports the resident memory they added (rssGrowthMB) and the
// time per label over the first and the last 3 000; the peer "RepeatedText" renders one label of
// 20 such characters over and over, the figure for text whose fallbacks are all known.
// Run: cmake --build build --target bench_engine_text && build/bench_engine_text --benchmark_filter=Fallback
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "engine/text/FontLibrary.h"
#include "engine/text/TextRasterizer.h"

namespace {

constexpr int kTexts = 30000;
constexpr int kCharsPerText = 20;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string randomText(std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> anyCharacter(0x21, 0xFFFD);
    std::string text;
    for (int i = 0; i < kCharsPerText; ++i) {
        char32_t c;
        do c = anyCharacter(random);
        while (c >= 0xD800 && c <= 0xDFFF);
        appendUtf8(text, c);
    }
    return text;
}

double residentMB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

engine::FontDefinition labelFont() {
    engine::FontDefinition font;
    font.fontName = "Helvetica";
    font.fontSize = 24;
    return font;
}

void BM_FallbackRandomTexts(benchmark::State& state) {
    const auto font = labelFont();
    std::mt19937 random(7);
    engine::TextRasterizer::render("warm up", font);
    const double before = residentMB();
    constexpr int kTenth = kTexts / 10;
    double firstTenthMs = 0, lastTenthMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            const std::string text = randomText(random);
            const auto start = std::chrono::steady_clock::now();
            auto bitmap = engine::TextRasterizer::render(text, font);
            benchmark::DoNotOptimize(bitmap.rgba.data());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (i < kTenth) firstTenthMs += ms;
            if (i >= kTexts - kTenth) lastTenthMs += ms;
        }
    }
    state.counters["rssGrowthMB"] = residentMB() - before;
    state.counters["msPerTextFirstTenth"] = firstTenthMs / kTenth;
    state.counters["msPerTextLastTenth"] = lastTenthMs / kTenth;
}
BENCHMARK(BM_FallbackRandomTexts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FallbackRepeatedText(benchmark::State& state) {
    const auto font = labelFont();
    std::mt19937 random(7);
    const std::string text = randomText(random);
    engine::TextRasterizer::render(text, font);
    for (auto _ : state) {
        auto bitmap = engine::TextRasterizer::render(text, font);
        benchmark::DoNotOptimize(bitmap.rgba.data());
    }
}
BENCHMARK(BM_FallbackRepeatedText)->Unit(benchmark::kMillisecond);

}  // namespace
