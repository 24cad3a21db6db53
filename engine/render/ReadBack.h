#pragma once

namespace engine {

// Copies height rows of width RGBA pixels (width * 4 bytes each, no gaps) turned
// upside down: a bottom-up frame becomes upright and the reverse. src and dst must
// not overlap. libyuv's copy with a negative height does the flip.
void flipRgbaRows(const unsigned char* src, unsigned char* dst, int width, int height);

// GL thread, context current: reads the rectangle (0, 0, width, height) of the bound
// frame buffer into rgba (width * height * 4 bytes, rows without gaps). upright: top
// row first; otherwise bottom row first, the frame buffer's own order. Nothing is
// read when a size is not positive.
void readFramePixels(unsigned char* rgba, int width, int height, bool upright);

}  // namespace engine
