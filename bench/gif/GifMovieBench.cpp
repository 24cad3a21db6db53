// Loading and compositing GIF movies against giflib's own whole-file read of
// the same bytes (the peer figure: compositing should cost less than it).
//   cmake --build build --target bench_gif && build/bench_gif
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GifBenchFixtures.h"
#include "gif/FileData.h"
#include "gif/GIFMovieData.h"

using gifbench::Fixture;
using gifbench::fixture;
using gifbench::LoopTimer;
using gifbench::setFrameCounters;

namespace {

int readFileData(GifFileType* gif, GifByteType* out, int length) {
    return static_cast<FileData*>(gif->UserData)->ReadData(out, length);
}

std::unique_ptr<GIFMovieData> loadMovie(const Fixture& f) {
    auto movie = std::make_unique<GIFMovieData>();
    if (!movie->initWithData(reinterpret_cast<const unsigned char*>(f.bytes.data()), int32_t(f.bytes.size())))
        throw std::runtime_error("benchmark GIF does not load");
    return movie;
}

void compositeAll(GIFMovieData* movie, int frames) {
    for (int i = 0; i < frames; ++i) {
        const GifFrame frame = movie->getGifFrameByIndex(uint32_t(i));
        benchmark::DoNotOptimize(frame.bitmap->getRGBA()[0]);
    }
}

// The peer: giflib decoding the whole file from an in-memory copy, as the
// movies' load does.
void BM_GiflibSlurp(benchmark::State& state) {
    const Fixture& f = fixture(int(state.range(0)));
    LoopTimer timer;
    for (auto _ : state) {
        FileData file(reinterpret_cast<const unsigned char*>(f.bytes.data()), int32_t(f.bytes.size()));
        int error = 0;
        GifFileType* gif = DGifOpen(&file, readFileData, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gif->SavedImages);
        DGifCloseFile(gif, &error);
    }
    setFrameCounters(state, f, timer);
}

// Compositing alone: every frame in order; going back to frame 0 each
// iteration starts from a fresh erase, as a new movie would.
void BM_CompositeEveryFrame(benchmark::State& state) {
    const Fixture& f = fixture(int(state.range(0)));
    auto movie = loadMovie(f);
    LoopTimer timer;
    for (auto _ : state) compositeAll(movie.get(), f.frames);
    setFrameCounters(state, f, timer);
}

// What a player pays from the file bytes to the last frame.
void BM_LoadAndCompositeEveryFrame(benchmark::State& state) {
    const Fixture& f = fixture(int(state.range(0)));
    LoopTimer timer;
    for (auto _ : state) {
        auto movie = loadMovie(f);
        compositeAll(movie.get(), f.frames);
    }
    setFrameCounters(state, f, timer);
}

}  // namespace

BENCHMARK(BM_GiflibSlurp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeEveryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndCompositeEveryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
