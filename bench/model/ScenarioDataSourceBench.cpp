// Parsing a scenario into items, and reading it into data alone (as the tools do,
// no item built), against RapidJSON's DOM parse of the same text alone (the peer
// figure: what the document costs before anything of ours runs).
//   cmake --build build --target bench_model && ./build/bench_model --benchmark_filter=Scenario
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"

namespace {

// A film of `items` timeline items (pictures, texts and camera moves) and a voice line per ten items.
std::string scenario(int items) {
    std::string sprites;
    std::string audio;
    for (int i = 0; i < items; ++i) {
        const int type = i % 10 == 0 ? 7 : (i % 3 == 0 ? 5 : 2);
        if (i) sprites += ",";
        sprites += R"({"type":)" + std::to_string(type) + R"(,"start_time":)" + std::to_string(i * 500) +
                   R"(,"duration":2000,"source":"assets/item)" + std::to_string(i) + R"(.png","id":)" +
                   std::to_string(100 + i) + R"(,"private":{"locate":{"pos_x":10,"pos_y":20},"type":1,"scale":1.2}})";
        if (i % 10 == 0) {
            if (!audio.empty()) audio += ",";
            audio += R"({"source":"v.mp3","start_time":)" + std::to_string(i * 500) + R"(,"duration":1500,"type":1})";
        }
    }
    return R"({"version":"1.0","design_width":960,"design_height":540,"playTitle":"T","directorName":"D",)"
           R"("audio":[)" + audio + R"(],"sprite":[)" + sprites + R"(],"actors":[{"role":"A","voicer":"B"}]})";
}

void BM_ScenarioParseIntoItems(benchmark::State& state) {
    const OutlineKinds kinds;
    const std::string text = scenario(static_cast<int>(state.range(0)));
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.parseJsonData("", text, false, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["items"] = static_cast<double>(source.getSpriteData().size());
}
BENCHMARK(BM_ScenarioParseIntoItems)->Arg(50)->Arg(1000);

// The document read into data alone, as the tools read it (no item is built).
void BM_ScenarioReadStory(benchmark::State& state) {
    const std::string text = scenario(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScenarioDataSource::readStory("", text, false, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScenarioReadStory)->Arg(50)->Arg(1000);

void BM_ScenarioRapidJsonDomOnly(benchmark::State& state) {
    const std::string text = scenario(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScenarioRapidJsonDomOnly)->Arg(50)->Arg(1000);

}  // namespace
