/*
 * Reads frame pixels back from OpenGL ES and turns RGBA rows upside down, either between two
 * buffers or in place through one spare row.
 */
#include "engine/render/ReadBack.h"

#include <GLES2/gl2.h>
#include <libyuv/planar_functions.h>

#include <cstring>
#include <vector>

namespace engine {

void flipRgbaRows(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    libyuv::ARGBCopy(src, width * 4, dst, width * 4, width, -height);
}

void readFramePixels(unsigned char* rgba, int width, int height, bool upright) {
    if (width <= 0 || height <= 0) return;
    // Under an alignment of 8, rows of odd width would be padded: 3 pixels are 12 bytes but would
    // take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!upright) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return;
    }
    // Read where the frame goes and turned over there: no second frame-sized buffer to fault in.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const size_t rowBytes = size_t(width) * 4;
    std::vector<unsigned char> row(rowBytes);
    // The middle row of an odd height stays put: 5 rows swap 0 with 4 and 1 with 3.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* upper = rgba + size_t(top) * rowBytes;
        unsigned char* lower = rgba + size_t(bottom) * rowBytes;
        std::memcpy(row.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, row.data(), rowBytes);
    }
}

}  // namespace engine
