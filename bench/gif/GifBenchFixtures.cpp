/*
 * Makes the two GIF animations the benchmarks run on and turns a timed loop into per-frame
 * figures. giflib's encoder hands its output to a callback that appends it to a string, so no file
 * is involved. Layout and noise come from fixed arithmetic, so each run gets the same pictures.
 * Fetch the fixture before starting a LoopTimer, because the first call to fixture() encodes both
 * animations.
 */
#include "GifBenchFixtures.h"

#include <gif_lib.h>

#include <stdexcept>
#include <vector>

namespace gifbench {

namespace {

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
    // Must come before the screen descriptor, which writes the version; the graphics control
    // blocks need GIF89.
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
        // The + 1 keeps the divisor above zero and the patch inside the canvas: for k = 1 at 480 x
        // 270, w is 292 and h 164, so left is 37 % 189 = 37 and top 23 % 107 = 23.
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
                // band is 0 to 63, so band * 4 plus two noise bits can reach all 256 colours: band
                // 4 gives 16 to 19.
                row[size_t(x)] = GifPixelType((band * 4 + ((noise >> 16) & 3)) & 0xFF);
            }
            check(EGifPutLine(gif, row.data(), w));
        }
    }
    // Closing writes the GIF trailer into out, so it must come before the return.
    check(EGifCloseFile(gif, &error));
    return out;
}

}  // namespace

const Fixture& fixture(int which) {
    static const Fixture small{480, 270, 200, encodeAnimation(480, 270, 200)};
    static const Fixture large{1920, 1080, 20, encodeAnimation(1920, 1080, 20)};
    return which == 0 ? small : large;
}

void setFrameCounters(benchmark::State& state, const Fixture& f, const LoopTimer& timer) {
    const double seconds = timer.seconds();
    const double frames = double(state.iterations()) * f.frames;
    // 10 passes over 200 frames in 4 s are 2000 frames, so 2 ms each.
    state.counters["ms_per_frame"] = seconds * 1000.0 / frames;
    state.counters["Mpx_per_s"] = frames * f.width * f.height / 1e6 / seconds;
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height) + " " + std::to_string(f.frames) +
                   " frames");
}


}  // namespace gifbench
