#pragma once

#include <cstdint>
#include <cstring>

// One pixel in the engine's RGBA8888 memory order. The value constructors take
// alpha first, as the movies build colours from (alpha, red, green, blue).
struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    Rgba() = default;
    Rgba(const Rgba&) = default;
    Rgba& operator=(const Rgba&) = default;
    Rgba(uint8_t a, uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b), alpha(a) {}

    void setColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        red = r;
        green = g;
        blue = b;
        alpha = a;
    }
};
static_assert(sizeof(Rgba) == 4, "Rgba is one packed RGBA8888 pixel");

// The pixel as one 32-bit word in memory order; pixel loops store whole words.
inline uint32_t packRgba(Rgba color) {
    uint32_t packed;
    memcpy(&packed, &color, sizeof packed);
    return packed;
}

// A canvas of m_width x m_hight pixels, rows top to bottom without gaps. The
// pixels are malloc-owned by the bitmap.
class Bitmap {
public:
    Bitmap() = default;
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Precondition: no pixels yet and a non-empty size; a violation stops the
    // process. Returns false when the memory cannot be had; the content of a
    // new buffer is undefined until erased or drawn.
    bool allocateBitmap();
    void resetBitmap();

    bool hasData() const { return m_data != nullptr; }
    bool isValid() const { return m_width != 0 && m_hight != 0 && hasData(); }
    // A pixel count, not bytes.
    uint32_t getPixelLenth() const { return m_width * m_hight; }
    Rgba* getRGBA() const { return m_data; }
    Rgba* getAddr(uint32_t x, uint32_t y) const { return m_data + size_t(y) * m_width + x; }

    // Fills every pixel; a colour that is not opaque is premultiplied first.
    void eraseColor(Rgba color);
    void swap(Bitmap* other);

    // A 64 x 64 test pattern: red, green and blue bands. The caller owns it.
    static Bitmap* getDebugBitmap();

    uint32_t m_width = 0;
    uint32_t m_hight = 0;
    Rgba* m_data = nullptr;
};
