/*
 * Manages the pixel memory of a canvas whose width and height the caller sets before
 * allocateBitmap. resetBitmap frees the pixels but keeps the size, so the canvas can be allocated
 * again, and swap exchanges size and buffer without copying pixels.
 */
#include "gif/Bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Stops the process like a failed assert, also in builds without asserts:
// allocating over live pixels or with no size is a programming error.
void checkPrecondition(bool holds, const char* text, int line) {
    if (holds) return;
    fprintf(stderr, "Classes/gif/Bitmap.cpp:%d: Assertion `%s' failed.\n", line, text);
    abort();
}

}  // namespace

Bitmap::~Bitmap() { resetBitmap(); }

bool Bitmap::allocateBitmap() {
    // Widening comes before the multiplication because a 32-bit product can wrap: 65536 x 65536
    // would give 0.
    checkPrecondition(m_data == nullptr && uint64_t(m_width) * m_hight > 0,
                      "m_data == NULL && m_width * m_hight > 0", __LINE__);
    m_data = static_cast<Rgba*>(malloc(size_t(m_width) * m_hight * sizeof(Rgba)));
    return m_data != nullptr;
}

void Bitmap::resetBitmap() {
    free(m_data);
    m_data = nullptr;
}

void Bitmap::eraseColor(Rgba color) {
    if (!m_data) return;
    if (color.alpha != 255) {
        // The shift divides by 256, so red 255 at alpha 128 becomes 32640 >> 8 = 127.
        color.red = uint8_t((color.alpha * color.red) >> 8);
        color.green = uint8_t((color.alpha * color.green) >> 8);
        color.blue = uint8_t((color.alpha * color.blue) >> 8);
    }
    const uint32_t packed = packRgba(color);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_data);
    const size_t count = size_t(m_width) * m_hight;
    for (size_t i = 0; i < count; ++i) pixels[i] = packed;
}

void Bitmap::swap(Bitmap* other) {
    std::swap(m_data, other->m_data);
    std::swap(m_width, other->m_width);
    std::swap(m_hight, other->m_hight);
}

Bitmap* Bitmap::getDebugBitmap() {
    Bitmap* bitmap = new Bitmap;
    bitmap->m_width = 64;
    bitmap->m_hight = 64;
    // On failure the caller still gets an object, with its size set but no pixels; hasData tells.
    if (!bitmap->allocateBitmap()) return bitmap;
    const uint32_t red = packRgba(Rgba(255, 255, 0, 0));
    const uint32_t green = packRgba(Rgba(255, 0, 255, 0));
    const uint32_t blue = packRgba(Rgba(255, 0, 0, 255));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(bitmap->m_data);
    for (uint32_t y = 0; y < bitmap->m_hight; ++y) {
        // Rows 0 to 19 are red, 20 to 39 green and 40 to 63 blue.
        const uint32_t band = y < 20 ? red : y < 40 ? green : blue;
        for (uint32_t x = 0; x < bitmap->m_width; ++x) pixels[y * bitmap->m_width + x] = band;
    }
    return bitmap;
}
