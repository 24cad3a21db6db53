#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif/Movie.h"

// Decoding and compositing shared by GIFMovie (stdio stream) and GIFMovieData
// (in-memory copy): they differ only in how they feed the GIF library.
// The whole file is read at load; moving forward composites only the frames
// after the last drawn one, moving backwards starts again from frame 0.
class GifMovieBase : public Movie {
public:
    ~GifMovieBase() override;

    // Frame count, 0 without a loaded GIF.
    int getGifCount() const;
    // Composites frame `index` (the current time is left alone). The bitmap
    // is the movie's canvas; a default GifFrame when there is no such frame.
    GifFrame getGifFrameByIndex(uint32_t index);

    // Largest canvas accepted at load: the movie keeps two RGBA buffers of it.
    static constexpr uint64_t kMaxCanvasPixels = uint64_t(8192) * 8192;
    // Largest sum of the frames' areas accepted at load: the movie keeps every frame's
    // index raster (one byte a pixel), 256 MiB at most.
    static constexpr uint64_t kMaxDecodedPixels = 4 * kMaxCanvasPixels;

protected:
    GifMovieBase() = default;

    bool onGetInfo(Info* info) override;
    bool onSetTime(uint32_t timeMs) override;
    bool onGetBitmap(Bitmap* bitmap) override;

    // Reads a whole GIF through readFunc (userData is the library's user
    // pointer). Loads once per movie; false when the library refuses the file
    // or its canvas or frames are too large. The sizes are read first, without
    // decoding; rewind then puts the input back where it started.
    bool load(void* userData, InputFunc readFunc, const std::function<bool()>& rewind);

private:
    // A frame's graphic-control values, read once at load.
    struct FrameControl {
        uint32_t durationMs;
        bool transparent;
        int disposal;
        int transparentIndex;  // -1: none
    };
    struct GifCloser {
        void operator()(GifFileType* gif) const;
    };

    static FrameControl readFrameControl(const SavedImage& image);
    // Walks the file record by record, skipping the compressed rasters: true when it reads to
    // its end and neither the canvas nor the frames together pass their caps.
    static bool sizesWithinCaps(GifFileType* gif);
    bool covers(int next, int previous) const;
    // Whether disposing of `previous` before `current` clears what it drew.
    bool clearedBefore(int previous, int current) const;
    Rgba paintingColor() const;
    void disposeBefore(int previous, int current, Bitmap* canvas, Rgba paint);
    void drawFrame(int index, Bitmap* canvas) const;

    std::unique_ptr<GifFileType, GifCloser> m_pGif;
    int32_t m_nCurrIndex = -1;
    int32_t m_nLastDrawIndex = -1;
    Bitmap m_backup;  // the canvas saved before a restore-to-previous frame
    std::vector<FrameControl> m_frames;
    std::vector<uint64_t> m_frameEndMs;  // running sum of the durations up to each frame
};
