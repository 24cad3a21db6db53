/*
 * Decodes PNG and JPEG bytes, or copies raw RGBA, into one packed pixel buffer, and writes that
 * buffer back to disk. initWithImageFile loads the bytes and passes them to initWithImageData,
 * which picks a decoder by the leading bytes. Each decoder checks the header's size before
 * allocating, decodes into a local vector and swaps it in at the end, so a failed decode leaves
 * the earlier pixels and fields alone. m_hasAlpha decides whether a pixel takes 4 bytes or 3 in
 * toRGBA8888 and saveToFile.
 */
#include "engine/render/Image.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

// Larger headers are refused before anything is allocated for them.
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

// The sides are widened to long long so the product of two 32-bit sizes can't overflow. 8192x8192
// is exactly the limit and passes; 8193x8192 is refused.
bool acceptableSize(long long width, long long height) {
    return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

struct TurboJpegDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDeleter>;

struct TurboJpegBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// libpng's simplified API rejects an image whose version isn't set. The destructor releases the
// read state on early returns too.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
};

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test keeps the pointer inside the text: for "a.JPG" and ".jpg" the comparison
    // starts at index 1.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

bool Image::initWithImageFile(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (bytes.empty()) {
        log("Image: can't read \"%s\"", path.c_str());
        return false;
    }
    if (!initWithImageData(bytes.data(), bytes.size())) {
        log("Image: can't decode \"%s\"", path.c_str());
        return false;
    }
    // Set only after a successful decode, and to the resolved path, while the log lines show the
    // path as requested.
    m_filePath = fullPath;
    return true;
}

bool Image::initWithImageData(const unsigned char* data, size_t sizeBytes) {
    static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data) return false;
    // The size is tested first so that memcmp never reads past a short buffer. The file name plays
    // no part in the choice.
    if (sizeBytes >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0)
        return decodePng(data, sizeBytes);
    if (sizeBytes >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decodeJpeg(data, sizeBytes);
    log("Image: unknown image format");
    return false;
}

bool Image::decodePng(const unsigned char* data, size_t sizeBytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data, sizeBytes)) {
        log("Image: PNG header error: %s", png.image.message);
        return false;
    }
    if (!acceptableSize(png.image.width, png.image.height)) {
        log("Image: PNG of %ux%u is too large", png.image.width, png.image.height);
        return false;
    }
    // After the header is read, format describes the file's own layout. Overwriting it asks libpng
    // to convert palette, grey or 16-bit data to 8-bit RGB or RGBA, and PNG_IMAGE_SIZE depends on
    // it, so the order matters.
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png.image));
    // A row stride of 0 means rows are packed without padding.
    if (!png_image_finish_read(&png.image, nullptr, pixels.data(), 0, nullptr)) {
        log("Image: PNG decode error: %s", png.image.message);
        return false;
    }
    m_data.swap(pixels);
    m_width = static_cast<int>(png.image.width);
    m_height = static_cast<int>(png.image.height);
    m_hasAlpha = alpha;
    m_premultiplied = false;
    m_format = Format::PNG;
    return true;
}

bool Image::decodeJpeg(const unsigned char* data, size_t sizeBytes) {
    TurboJpegHandle handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // The size bound keeps the cast intact where unsigned long has 32 bits. The tests run left to
    // right, so a missing decoder is never used and the log then shows 0x0.
    if (!handle || sizeBytes > 0xffffffffUL ||
        tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(sizeBytes), &width, &height, &subsampling,
                            &colorspace) != 0 ||
        !acceptableSize(width, height)) {
        log("Image: JPEG header error or size %dx%d refused", width, height);
        return false;
    }
    // Three bytes per pixel, so 2x2 needs 12; the pitch of 0 passed below means width * 3 bytes
    // per row.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(sizeBytes), pixels.data(), width, 0, height,
                      TJPF_RGB, TJFLAG_ACCURATEDCT) != 0) {
        log("Image: JPEG decode error: %s", tjGetErrorStr2(handle.get()));
        return false;
    }
    m_data.swap(pixels);
    m_width = width;
    m_height = height;
    m_hasAlpha = false;
    m_premultiplied = false;
    m_format = Format::JPG;
    return true;
}

bool Image::initWithRawData(const unsigned char* data, size_t sizeBytes, int width, int height,
                            int bitsPerComponent, bool preMulti) {
    if (!data || width <= 0 || height <= 0 || bitsPerComponent != 8) return false;
    // Widening width first makes the whole product size_t. A 2x3 image needs 24 bytes; bytes
    // beyond that are ignored.
    const size_t needed = static_cast<size_t>(width) * height * 4;
    if (sizeBytes < needed) {
        log("Image: raw data of %zu bytes is short of %dx%d RGBA", sizeBytes, width, height);
        return false;
    }
    m_data.assign(data, data + needed);
    m_width = width;
    m_height = height;
    m_hasAlpha = true;
    m_premultiplied = preMulti;
    m_format = Format::RAW;
    return true;
}

std::vector<unsigned char> Image::toRGBA8888() const {
    if (m_hasAlpha) return m_data;
    const size_t pixels = static_cast<size_t>(m_width) * m_height;
    std::vector<unsigned char> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Pixel 2 moves from bytes 6-8 to bytes 8-10, and byte 11 becomes its opaque alpha.
        std::memcpy(&rgba[i * 4], &m_data[i * 3], 3);
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

bool Image::saveToFile(const std::string& path, bool isToRGB) const {
    if (m_data.empty() || path.empty()) return false;
    const bool keepAlpha = m_hasAlpha && !isToRGB;
    const int srcChannels = m_hasAlpha ? 4 : 3;
    const int dstChannels = keepAlpha ? 4 : 3;
    std::vector<unsigned char> pixels;
    const unsigned char* source = m_data.data();
    // The counts differ only when an RGBA image is saved as RGB, so this drops every fourth byte.
    // Otherwise source stays on m_data and nothing is copied.
    if (srcChannels != dstChannels) {
        const size_t count = static_cast<size_t>(m_width) * m_height;
        pixels.resize(count * 3);
        for (size_t i = 0; i < count; ++i) std::memcpy(&pixels[i * 3], &m_data[i * 4], 3);
        source = pixels.data();
    }
    // JPEG stores no alpha, so an RGBA source loses it here even when isToRGB is false.
    if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg")) {
        TurboJpegHandle handle(tjInitCompress());
        // A null buffer with size 0 makes TurboJPEG allocate the output, which is why it has to be
        // released with tjFree.
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        if (!handle || tjCompress2(handle.get(), source, m_width, 0, m_height, dstChannels == 4 ? TJPF_RGBA : TJPF_RGB,
                                   &jpeg, &jpegSize, TJSAMP_420, 90, 0) != 0)
            return false;
        std::unique_ptr<unsigned char, TurboJpegBufferDeleter> owned(jpeg);
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
        return file && std::fwrite(jpeg, 1, jpegSize, file.get()) == jpegSize;
    }
    // Every other file name is written as PNG, whatever its extension.
    PngImage png;
    png.image.width = static_cast<png_uint_32>(m_width);
    png.image.height = static_cast<png_uint_32>(m_height);
    png.image.format = dstChannels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    return png_image_write_to_file(&png.image, path.c_str(), 0, source, 0, nullptr) != 0;
}

}  // namespace engine
