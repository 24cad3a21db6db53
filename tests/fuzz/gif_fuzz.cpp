// Feeds arbitrary bytes to the in-memory GIF movie and composites every frame,
// in order, from scratch and through the play clock.
//   scripts/fuzz gif_fuzz 300
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gif/GIFMovieData.h"

namespace {

// Comparing with a fresh movie doubles the work; on larger canvases it only repeats the same row loops.
constexpr uint64_t kMaxComparedCanvasPixels = 1 << 18;
// Comparing each frame with a fresh movie costs frames squared compositing.
constexpr int kMaxComparedFrames = 24;

std::unique_ptr<GIFMovieData> load(const uint8_t* data, size_t size) {
    auto movie = std::make_unique<GIFMovieData>();
    if (!movie->initWithData(data, int32_t(size))) return nullptr;
    return movie;
}

bool sameCanvas(const Bitmap* a, const Bitmap* b) {
    const bool aValid = a && a->isValid(), bValid = b && b->isValid();
    if (!aValid || !bValid) return aValid == bValid;
    return a->getPixelLenth() == b->getPixelLenth() &&
           memcmp(a->getRGBA(), b->getRGBA(), size_t(a->getPixelLenth()) * sizeof(Rgba)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto movie = load(data, size);
    if (!movie) return 0;
    const bool compared = uint64_t(movie->width()) * uint64_t(movie->height()) <= kMaxComparedCanvasPixels;

    const int count = movie->getGifCount();
    for (int i = 0; i < count; ++i) {
        const GifFrame frame = movie->getGifFrameByIndex(uint32_t(i));
        if (!compared || i >= kMaxComparedFrames) continue;
        // A frame must look the same however it was reached.
        auto scratch = load(data, size);
        if (!sameCanvas(frame.bitmap, scratch->getGifFrameByIndex(uint32_t(i)).bitmap)) __builtin_trap();
    }
    // The play clock: forwards, across the end, backwards.
    const uint32_t total = movie->duration();
    for (const uint32_t timeMs : {0u, total / 2, total, total + 1, total / 3, UINT32_MAX - 5}) {
        movie->setTime(timeMs);
        movie->bitmap();
    }
    movie->appendTime(17);
    movie->bitmap();
    return 0;
}
