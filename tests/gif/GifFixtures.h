#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/Bitmap.h"
#include "gif/GIFMovieData.h"

// Small GIF files made with giflib's encoder, described frame by frame.
namespace giftest {

using Palette = std::vector<GifColorType>;  // a power-of-two number of colours, or empty for none

// One graphic control extension as the encoder writes it (4 bytes).
std::vector<uint8_t> controlBlock(int delayCs, int disposal, int transparentIndex = -1);

struct FramePlan {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height colour indices, rows top to bottom
    std::vector<std::vector<uint8_t>> controlBlocks;  // written in order before the image
    Palette localColors;
    bool interlaced = false;
    // When set, the image descriptor claims this size while the raster keeps
    // the encoded one (a malformed file).
    int declaredWidth = -1, declaredHeight = -1;
};

struct GifPlan {
    int width = 0, height = 0;
    Palette globalColors;
    int backgroundIndex = 0;
    std::vector<FramePlan> frames;
};

// A frame of one colour index over a rectangle, with one control block.
FramePlan solidFrame(int left, int top, int width, int height, uint8_t index, int disposal = 0,
                     int transparentIndex = -1, int delayCs = 10);

std::string encodeGif(const GifPlan& plan);
// A two-colour file of frames filled with colour 1, each frame's rectangle at the canvas origin.
// Written with the longest LZW strings, so a frame of 400 million pixels takes about 280 KB.
std::string uniformGif(int width, int height, const std::vector<std::pair<int, int>>& frameSizes);

// Swaps the global colour table of an encoded file for `colors` (empty: none);
// the image data, and so the indices, stay as they were encoded.
std::string replaceGlobalTable(const std::string& gif, const Palette& colors);

// A palette of distinct colours; index i is (10 + i, 20 + i, 30 + i).
Palette rampPalette(int count);
Palette palette(std::initializer_list<GifColorType> colors);

// The movie decoded from an in-memory file, or null when it does not load.
std::unique_ptr<GIFMovieData> movieFrom(const std::string& gif);
std::vector<uint8_t> canvasBytes(const Bitmap* bitmap);

// The pixel at (x, y) of a composited canvas.
Rgba pixelAt(const Bitmap* bitmap, uint32_t x, uint32_t y);
Rgba opaque(const GifColorType& color);
bool samePixel(Rgba a, Rgba b);

// Open file descriptors of this process (a stream leak shows here).
int openDescriptors();

// A frame mixing every disposal method, transparency, a local table and
// clipping on a 9 x 7 canvas with a global table and a background colour.
GifPlan mixedDisposalPlan();

}  // namespace giftest
