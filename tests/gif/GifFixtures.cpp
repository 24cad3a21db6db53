/*
 * Builds GIF files in memory for tests and gives helpers to decode them and compare canvases.
 * There are two ways to make one: encodeGif turns a plan of frames into bytes through giflib,
 * while uniformGif writes the format by hand with its own LZW stream, so a huge one-colour image
 * costs few bytes. The finished string can have its global colour table swapped by
 * replaceGlobalTable before movieFrom decodes it. Encoding errors surface as exceptions, whereas a
 * GIF the decoder rejects gives a null movie.
 */
#include "GifFixtures.h"

#include <dirent.h>

#include <algorithm>
#include <stdexcept>

namespace giftest {

namespace {

// giflib's write callback. UserData is the string passed to EGifOpen, so that string must outlive
// the encoder; returning the full length tells giflib the write succeeded.
int appendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(length));
    return length;
}

// Owns a giflib colour map for one scope. An empty palette leaves map null, which giflib takes as
// "no table" and GifFreeMapObject accepts.
struct ColorMap {
    explicit ColorMap(const Palette& colors)
        : map(colors.empty() ? nullptr : GifMakeMapObject(int(colors.size()), colors.data())) {
        if (!colors.empty() && !map) throw std::runtime_error("palette size is not a power of two");
    }
    ~ColorMap() { GifFreeMapObject(map); }
    ColorMapObject* map;
};

void check(int status, const char* what) {
    if (status != GIF_OK) throw std::runtime_error(what);
}

// Overwrites two bytes in place, so later offsets stay valid; putLe16 appends instead.
void putLittleEndian16(std::string* out, size_t offset, int value) {
    (*out)[offset] = char(value & 0xFF);
    (*out)[offset + 1] = char((value >> 8) & 0xFF);
}

}  // namespace

// Returns the 4-byte payload of a graphics control extension. Any negative transparentIndex means
// no transparent colour; delayCs is in hundredths of a second.
std::vector<uint8_t> controlBlock(int delayCs, int disposal, int transparentIndex) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposal;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = transparentIndex < 0 ? NO_TRANSPARENT_COLOR : transparentIndex;
    std::vector<uint8_t> bytes(4);
    EGifGCBToExtension(&gcb, bytes.data());
    return bytes;
}

FramePlan solidFrame(int left, int top, int width, int height, uint8_t index, int disposal, int transparentIndex,
                     int delayCs) {
    FramePlan frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    // Pixels cover the whole frame, including any part that lies outside the canvas.
    frame.pixels.assign(size_t(width) * height, index);
    frame.controlBlocks.push_back(controlBlock(delayCs, disposal, transparentIndex));
    return frame;
}

namespace {

void putLe16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// LZW codes packed least significant bit first, in data sub-blocks of up to 255 bytes.
class CodeWriter {
public:
    // Emits a code at the width the decoder reads it with, then follows the decoder's widening.
    void put(int code) {
        // New bits go above the pending ones. Fewer than 8 remain after each call, so a code of up
        // to 12 bits always fits.
        m_bits |= uint64_t(code) << m_bitCount;
        m_bitCount += m_width;
        while (m_bitCount >= 8) {
            m_bytes += char(m_bits & 0xFF);
            m_bits >>= 8;
            m_bitCount -= 8;
        }
        // Counts one step per code and widens once the count passes the current limit. After a
        // clear the count is 6: codes 1, 6 and 7 go out in 3 bits, the last raises it to 9 > 8,
        // and code 8 is the first in 4 bits. The count stops at 4097 and the width at 12, the LZW
        // limit in GIF.
        if (m_runningCode < 4097 && ++m_runningCode > m_maxCode && m_width < 12) {
            m_maxCode <<= 1;
            ++m_width;
        }
    }
    void clear() {
        // The clear code itself must go out at the old width, because the decoder resets its width
        // only after reading it.
        put(kClear);
        m_runningCode = kClear + 2;
        m_width = 3;
        m_maxCode = 8;
    }
    // The code after a clear is a literal (one pixel); every later one names the entry it defines,
    // one pixel longer than the one before.
    int nextCode() const { return m_runningCode - 1; }
    // Ends the stream with the end code, flushes the last partial byte and prefixes each run of up
    // to 255 bytes with its length. The closing zero byte is the empty sub-block that ends the
    // image data.
    std::string finish() {
        put(kClear + 1);
        if (m_bitCount > 0) m_bytes += char(m_bits & 0xFF);
        std::string blocks;
        for (size_t at = 0; at < m_bytes.size(); at += 255) {
            const size_t length = std::min<size_t>(255, m_bytes.size() - at);
            blocks += char(length);
            blocks += m_bytes.substr(at, length);
        }
        return blocks + '\0';
    }

    static constexpr int kClear = 4;  // two colours: code size 2

private:
    std::string m_bytes;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    int m_width = 3;
    int m_maxCode = 8;
    int m_runningCode = kClear + 2;
};

// Encodes pixels of index 1 and needs at least one pixel, since pixels - 1 is unsigned. Each code
// names the entry being defined by it, so run lengths grow 1, 2, 3 and so on. Six pixels become
// clear, 1, 6, 7, end (1 + 2 + 3). One table filled up to code 4095 covers 8,370,186 pixels.
std::string uniformRaster(uint64_t pixels) {
    CodeWriter writer;
    writer.clear();
    writer.put(1);
    uint64_t remaining = pixels - 1;
    int lastLength = 1;
    while (remaining > 0) {
        const int code = writer.nextCode();
        const uint64_t length = uint64_t(lastLength) + 1;
        // Starts over when the 12-bit codes run out or the next run would overshoot. With five
        // pixels, 1 and 6 cover three; a run of 3 exceeds the 2 left, so two clear-and-literal
        // pairs finish the image.
        if (code > 4095 || length > remaining) {
            writer.clear();
            writer.put(1);
            remaining -= 1;
            lastLength = 1;
            continue;
        }
        writer.put(code);
        remaining -= length;
        lastLength = int(length);
    }
    return writer.finish();
}

}  // namespace

std::string uniformGif(int width, int height, const std::vector<std::pair<int, int>>& frameSizes) {
    std::string out = "GIF89a";
    putLe16(out, width);
    putLe16(out, height);
    out += char(0x80);  // a global table of two colours
    out += '\0';
    out += '\0';
    // The explicit length is needed because the text starts with zero bytes. Index 1, which the
    // raster uses, is white.
    out += std::string("\0\0\0\xff\xff\xff", 6);
    for (const auto& [frameWidth, frameHeight] : frameSizes) {
        out += ',';
        putLe16(out, 0);
        putLe16(out, 0);
        putLe16(out, frameWidth);
        putLe16(out, frameHeight);
        // No local table and no interlacing.
        out += '\0';
        out += char(2);  // LZW minimum code size
        out += uniformRaster(uint64_t(frameWidth) * uint64_t(frameHeight));
    }
    return out + ';';
}

std::string encodeGif(const GifPlan& plan) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // Must come before the screen descriptor, since that call writes the version signature.
    EGifSetGifVersion(gif, true);
    struct SizePatch {
        size_t descriptorOffset;
        int width, height;
    };
    std::vector<SizePatch> patches;
    try {
        ColorMap global(plan.globalColors);
        check(EGifPutScreenDesc(gif, plan.width, plan.height, 8, plan.backgroundIndex, global.map), "screen");
        for (const FramePlan& frame : plan.frames) {
            for (const auto& block : frame.controlBlocks) {
                check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(block.size()), block.data()), "extension");
            }
            ColorMap local(frame.localColors);
            // giflib 5.2.1 drops the previous frame's table copy without freeing it
            // when the next frame has none.
            if (!local.map && gif->Image.ColorMap) {
                GifFreeMapObject(gif->Image.ColorMap);
                gif->Image.ColorMap = nullptr;
            }
            // The encoder gets the real size, as it counts pixels against it; a differing declared
            // size is patched in afterwards. A negative value keeps the real one. out.size() is
            // where the descriptor's ',' is about to land.
            if (frame.declaredWidth >= 0 || frame.declaredHeight >= 0) {
                patches.push_back({out.size(), frame.declaredWidth < 0 ? frame.width : frame.declaredWidth,
                                   frame.declaredHeight < 0 ? frame.height : frame.declaredHeight});
            }
            check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                   local.map),
                  "image");
            std::vector<GifPixelType> row(size_t(frame.width));
            // An interlaced image is written in its pass order; giflib re-orders on reading.
            std::vector<int> rows;
            if (frame.interlaced) {
                // For 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
                const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = starts[pass]; y < frame.height; y += steps[pass]) rows.push_back(y);
            } else {
                for (int y = 0; y < frame.height; ++y) rows.push_back(y);
            }
            for (int y : rows) {
                // EGifPutLine takes a writable buffer, so each row is copied and the plan stays
                // untouched.
                std::copy_n(frame.pixels.begin() + size_t(y) * frame.width, frame.width, row.begin());
                check(EGifPutLine(gif, row.data(), frame.width), "line");
            }
        }
    } catch (...) {
        // Closing also frees the encoder, so it has to happen on the failure path before
        // rethrowing.
        EGifCloseFile(gif, &error);
        throw;
    }
    check(EGifCloseFile(gif, &error), "close");
    for (const SizePatch& patch : patches) {
        if (out[patch.descriptorOffset] != ',') throw std::runtime_error("image descriptor not found");
        // After the ',' come left and top, two bytes each, which puts width at offset 5 and height
        // at 7.
        putLittleEndian16(&out, patch.descriptorOffset + 5, patch.width);
        putLittleEndian16(&out, patch.descriptorOffset + 7, patch.height);
    }
    return out;
}

std::string replaceGlobalTable(const std::string& gif, const Palette& colors) {
    // Six signature bytes plus the seven-byte screen descriptor; its packed flags are byte 10.
    const size_t kScreenEnd = 13;
    const uint8_t packed = uint8_t(gif[10]);
    // The low three bits hold n for a table of 2^(n+1) colours: n = 2 gives 3 << 3 = 24 bytes, or
    // 8 colours.
    const size_t oldTableBytes = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
    std::string table;
    // Keeps only the colour resolution bits. With empty colors the table flag stays clear and the
    // file has no global table.
    uint8_t newPacked = packed & 0x70;
    if (!colors.empty()) {
        int bits = 0;
        while ((1u << (bits + 1)) < colors.size()) ++bits;
        newPacked |= 0x80 | bits;
        for (const GifColorType& c : colors) table += {char(c.Red), char(c.Green), char(c.Blue)};
    }
    std::string out = gif.substr(0, kScreenEnd) + table + gif.substr(kScreenEnd + oldTableBytes);
    out[10] = char(newPacked);
    return out;
}

// Entries differ from each other, so a canvas colour tells which index was drawn.
Palette rampPalette(int count) {
    Palette colors;
    for (int i = 0; i < count; ++i) colors.push_back({uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i)});
    return colors;
}

Palette palette(std::initializer_list<GifColorType> colors) { return Palette(colors); }

std::unique_ptr<GIFMovieData> movieFrom(const std::string& gif) {
    auto movie = std::make_unique<GIFMovieData>();
    if (!movie->initWithData(reinterpret_cast<const unsigned char*>(gif.data()), int32_t(gif.size()))) return nullptr;
    return movie;
}

// getPixelLenth counts pixels, hence the factor of 4 for bytes.
std::vector<uint8_t> canvasBytes(const Bitmap* bitmap) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(bitmap->getRGBA());
    return std::vector<uint8_t>(bytes, bytes + size_t(bitmap->getPixelLenth()) * 4);
}

Rgba pixelAt(const Bitmap* bitmap, uint32_t x, uint32_t y) { return *bitmap->getAddr(x, y); }

Rgba opaque(const GifColorType& color) { return Rgba(255, color.Red, color.Green, color.Blue); }

bool samePixel(Rgba a, Rgba b) { return packRgba(a) == packRgba(b); }

GifPlan mixedDisposalPlan() {
    GifPlan plan;
    plan.width = 9;
    plan.height = 7;
    plan.globalColors = rampPalette(8);
    plan.backgroundIndex = 5;
    auto& f = plan.frames;
    // 0: opaque over part of the canvas, kept.
    f.push_back(solidFrame(0, 0, 6, 5, 1, 1));
    // 1: transparent patch cleared to the background afterwards.
    f.push_back(solidFrame(1, 1, 3, 2, 2, 2, 0));
    // The only see-through pixel of the patch; the others stay index 2.
    f[1].pixels[0] = 0;
    // 2: restored to the canvas before it; reaches past the right edge.
    f.push_back(solidFrame(6, 2, 5, 3, 3, 3));
    // 3: transparent stripes kept; its raster has every index of the table.
    f.push_back(solidFrame(0, 3, 9, 4, 0, 0, 0));
    // Rows are 9 wide and the pattern repeats every 8, so the transparent pixels shift by one
    // column per row.
    for (size_t i = 0; i < f[3].pixels.size(); ++i) f[3].pixels[i] = uint8_t(i % 8);
    // 4: own colour table, clipped at the bottom right, cleared afterwards.
    f.push_back(solidFrame(5, 4, 6, 6, 1, 2));
    f[4].localColors = rampPalette(4);
    for (size_t i = 0; i < f[4].pixels.size(); ++i) f[4].pixels[i] = uint8_t(i % 4);
    // 5: restore-to-previous followed by a transparent frame.
    f.push_back(solidFrame(2, 0, 4, 4, 6, 3));
    // 6: transparent, cleared; the next opaque frame covers it (no clear needed).
    f.push_back(solidFrame(3, 2, 2, 2, 7, 2, 4));
    f.push_back(solidFrame(2, 1, 4, 4, 4, 2));
    // 8: interlaced, restore-to-previous, then two more plain frames.
    f.push_back(solidFrame(0, 0, 9, 7, 3, 3, 2));
    f[8].interlaced = true;
    // Row y holds index y % 4, so rows put back in the wrong order show up; rows 2 and 6 are
    // transparent.
    for (size_t i = 0; i < f[8].pixels.size(); ++i) f[8].pixels[i] = uint8_t((i / 9) % 4);
    f.push_back(solidFrame(4, 3, 3, 3, 6, 0));
    f.push_back(solidFrame(0, 0, 2, 7, 2, 2, 3));
    return plan;
}

// The count includes ".", ".." and the descriptor opendir itself holds, so compare two results
// instead of reading one as an exact number.
int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

}  // namespace giftest
