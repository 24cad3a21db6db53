#include "engine/render/ReadBack.h"

#include <GLES2/gl2.h>
#include <libyuv/planar_functions.h>

#include <vector>

namespace engine {

void flipRgbaRows(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    libyuv::ARGBCopy(src, width * 4, dst, width * 4, width, -height);
}

void readFramePixels(unsigned char* rgba, int width, int height, bool upright) {
    if (width <= 0 || height <= 0) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!upright) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return;
    }
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    flipRgbaRows(bottomUp.data(), rgba, width, height);
}

}  // namespace engine
