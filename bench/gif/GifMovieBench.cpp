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

#include "gif/FileData.h"
#include "gif/GIFMovieData.h"

namespace {

struct Fixture {
    int width, height, frames;
    std::string bytes;
};

int appendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(length));
    return length;
}

void check(int status) {
    if (status != GIF_OK) throw std::runtime_error("encoding the benchmark GIF failed");
}

// An animation in the shape of real ones: 256 colours, frames over most of
// the canvas or patches of it, every disposal method, every third frame with
// transparent pixels, and content that compresses moderately (bands plus noise).
std::string encodeAnimation(int width, int height, int frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i) colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    check(EGifPutScreenDesc(gif, width, height, 8, 0, map));
    GifFreeMapObject(map);

    uint32_t noise = 12345;
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int k = 0; k < frames; ++k) {
        const bool full = k % 4 == 0;
        const int w = full ? width : width * (60 + k % 30) / 100;
        const int h = full ? height : height * (60 + k % 25) / 100;
        const int left = full ? 0 : (k * 37) % (width - w + 1);
        const int top = full ? 0 : (k * 23) % (height - h + 1);
        const int transparent = k % 3 == 1 ? 0 : NO_TRANSPARENT_COLOR;
        GraphicsControlBlock gcb{k % 4, false, 4, transparent};
        GifByteType block[4];
        EGifGCBToExtension(&gcb, block);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block));
        check(EGifPutImageDesc(gif, left, top, w, h, false, nullptr));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int band = ((x + k * 3) / 8 + (y / 6)) & 0x3F;
                row[size_t(x)] = GifPixelType((band * 4 + ((noise >> 16) & 3)) & 0xFF);
            }
            check(EGifPutLine(gif, row.data(), w));
        }
    }
    check(EGifCloseFile(gif, &error));
    return out;
}

const Fixture& fixture(int which) {
    static const Fixture small{480, 270, 200, encodeAnimation(480, 270, 200)};
    static const Fixture large{1920, 1080, 20, encodeAnimation(1920, 1080, 20)};
    return which == 0 ? small : large;
}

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

// Wall time of the timed loop, for per-frame figures in plain units.
class LoopTimer {
public:
    LoopTimer() : m_start(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

void setFrameCounters(benchmark::State& state, const Fixture& f, const LoopTimer& timer) {
    const double seconds = timer.seconds();
    const double frames = double(state.iterations()) * f.frames;
    state.counters["ms_per_frame"] = seconds * 1000.0 / frames;
    state.counters["Mpx_per_s"] = frames * f.width * f.height / 1e6 / seconds;
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height) + " " + std::to_string(f.frames) +
                   " frames");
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
