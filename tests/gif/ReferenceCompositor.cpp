/*
 * Replays a GIF held in memory onto a canvas of plain pixels. giflib pulls the bytes through
 * readBytes, and DGifSlurp decodes the images up front, so the loop can look at a frame and its
 * predecessor together. Each round keeps one order: dispose of the previous frame, take a snapshot
 * if this frame will need one, then draw. The paint colour and the saved canvas are the state
 * carried from round to round.
 */
#include "ReferenceCompositor.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "gif/FileData.h"

namespace giftest {

namespace {

int readBytes(GifFileType* gif, GifByteType* out, int length) {
    return static_cast<FileData*>(gif->UserData)->ReadData(out, length);
}

struct Control {
    bool transparent = false;
    int disposal = 0;
    int transparentIndex = -1;
};

// Bit 0 of the first byte is transparency and bits 2 to 4 are the disposal, so a byte of 9 gives
// transparent with disposal 2. The index stays -1 without transparency, which no raster byte can
// equal.
Control controlOf(const SavedImage& image) {
    Control control;
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
        const ExtensionBlock& block = image.ExtensionBlocks[b];
        if (block.Function != GRAPHICS_EXT_FUNC_CODE || block.ByteCount != 4) continue;
        control.transparent = block.Bytes[0] & 1;
        control.disposal = (block.Bytes[0] >> 2) & 7;
        if (control.transparent) control.transparentIndex = block.Bytes[3];
    }
    return control;
}

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

Pixel colorAt(const ColorMapObject* map, int index) {
    if (index < 0 || index >= map->ColorCount) return Pixel{0, 0, 0, 255};
    const GifColorType& c = map->Colors[index];
    return Pixel{c.Red, c.Green, c.Blue, 255};
}

bool covers(const GifImageDesc& next, const GifImageDesc& prev) {
    return prev.Left >= next.Left && prev.Left + prev.Width <= next.Left + next.Width && prev.Top >= next.Top &&
           prev.Top + prev.Height <= next.Top + next.Height;
}

}  // namespace

std::vector<uint8_t> referenceFrame(const std::string& gifBytes, int frameIndex) {
    FileData file(reinterpret_cast<const unsigned char*>(gifBytes.data()), int32_t(gifBytes.size()));
    int error = 0;
    GifFileType* raw = DGifOpen(&file, readBytes, &error);
    auto closer = [](GifFileType* gif) { int e = 0; DGifCloseFile(gif, &e); };
    std::unique_ptr<GifFileType, decltype(closer)> gif(raw, closer);
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return {};

    const int width = gif->SWidth, height = gif->SHeight;
    Pixel paint;
    if (!controlOf(gif->SavedImages[0]).transparent && gif->SColorMap) {
        paint = colorAt(gif->SColorMap, gif->SBackGroundColor);
    }
    std::vector<Pixel> canvas(size_t(width) * height, paint), saved = canvas;

    for (int i = 0; i <= frameIndex && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const Control control = controlOf(image);
        if (i > 0) {
            const SavedImage& prevImage = gif->SavedImages[i - 1];
            const Control prev = controlOf(prevImage);
            const GifImageDesc& p = prevImage.ImageDesc;
            // Disposal runs only if the old area can show through: this frame has transparency or
            // leaves part of the previous rectangle uncovered. An opaque 10x8 frame over a 10x10
            // one at the same corner still clears.
            const bool clear = control.transparent || !covers(image.ImageDesc, p);
            if (prev.disposal == 2 && clear) {
                for (int y = p.Top; y < p.Top + p.Height; ++y)
                    for (int x = p.Left; x < p.Left + p.Width; ++x)
                        if (x < width && y < height) canvas[size_t(y) * width + x] = paint;
            } else if (prev.disposal == 3 && clear) {
                canvas = saved;
            }
        }
        // Taken after the previous disposal and before drawing, so restoring it removes this
        // frame's pixels alone.
        if (control.disposal == 3) saved = canvas;

        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount != (1 << map->BitsPerPixel)) continue;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[size_t(y) * d.Width + x];
                const int cx = d.Left + x, cy = d.Top + y;
                if (index == control.transparentIndex || cx >= width || cy >= height) continue;
                canvas[size_t(cy) * width + cx] = colorAt(map, index);
            }
        }
    }
    std::vector<uint8_t> bytes(canvas.size() * 4);
    // Works because Pixel is exactly four bytes in r, g, b, a order.
    memcpy(bytes.data(), canvas.data(), bytes.size());
    return bytes;
}

}  // namespace giftest
