/*
 * Decodes pictures from files or memory into tightly packed 8-bit RGB or RGBA rows, and writes
 * them back as JPEG or PNG. The first bytes choose the format, and a header that declares too many
 * pixels is refused before decoding. PNG and JPEG try their own libraries first; FFmpeg takes the
 * other formats and whatever those two refuse. Each decoder works in local buffers and sets the
 * members only once it has succeeded, so a failed load leaves the earlier picture in place.
 * m_hasAlpha tells whether m_data holds four bytes per pixel or three.
 */
#include "engine/render/Image.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "engine/base/FfmpegPtr.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

// Larger headers are refused before anything is allocated for them.
bool acceptableSize(long long width, long long height) {
    // isOverSizeCap answers false for zero or negative sizes, so they have to be refused
    // separately.
    return width > 0 && height > 0 && !Image::isOverSizeCap(width, height);
}

struct TurboJpegDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDeleter>;

// TurboJPEG allocates the compressed buffer itself, so it has to go back through tjFree.
struct TurboJpegBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// libpng's simplified API requires the version to be set before the first call. The destructor
// releases the read state on every early return.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
};

// The format a file's first bytes announce.
Image::Format sniffFormat(const unsigned char* data, size_t size) {
    static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto startsWith = [&](size_t at, const char* magic, size_t n) {
        return size >= at + n && std::memcmp(data + at, magic, n) == 0;
    };
    if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0)
        return Image::Format::PNG;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return Image::Format::JPG;
    // The four bytes between the two marks hold the chunk size, which differs from file to file.
    if (startsWith(0, "RIFF", 4) && startsWith(8, "WEBP", 4)) return Image::Format::WEBP;
    if (startsWith(0, "BM", 2)) return Image::Format::BMP;
    // "II" marks little-endian files and "MM" big-endian ones. The marks contain a zero byte,
    // hence the explicit lengths.
    if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4)) return Image::Format::TIFF;
    if (startsWith(0, "GIF87a", 6) || startsWith(0, "GIF89a", 6)) return Image::Format::GIF;
    return Image::Format::UNKNOWN;
}

const char* formatName(Image::Format format) {
    switch (format) {
        case Image::Format::PNG: return "PNG";
        case Image::Format::JPG: return "JPEG";
        case Image::Format::WEBP: return "WebP";
        case Image::Format::BMP: return "BMP";
        case Image::Format::TIFF: return "TIFF";
        case Image::Format::GIF: return "GIF";
        default: return "picture";
    }
}

// Unsigned integers of a header, false past its end.
struct HeaderBytes {
    const unsigned char* data;
    size_t size;
    bool bigEndian = false;

    bool read(size_t at, size_t count, long long& value) const {
        // Testing at first keeps size - at from wrapping below zero. With 10 bytes, reading 4 at
        // offset 8 fails because 4 > 2.
        if (at > size || count > size - at) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            // Takes the most significant byte first in either order: the bytes 02 01 give 0x0201 =
            // 513 big-endian and 0x0102 = 258 little-endian.
            const unsigned char byte = data[at + (bigEndian ? i : count - 1 - i)];
            value = value << 8 | byte;
        }
        return true;
    }
};

// TIFF: the first directory's ImageWidth (256) and ImageLength (257), each a SHORT or a LONG.
bool tiffSize(HeaderBytes bytes, long long& width, long long& height) {
    // The first byte exists, because sniffFormat has matched four bytes before this is called.
    bytes.bigEndian = bytes.data[0] == 'M';
    long long directory = 0, entries = 0;
    if (!bytes.read(4, 4, directory) || !bytes.read(static_cast<size_t>(directory), 2, entries)) return false;
    width = height = 0;
    for (long long i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow a two-byte count: with the directory at 8, entry 1 starts at
        // 8 + 2 + 12 = 22. Within an entry the tag is at 0, the type at 2 and the value at 8.
        const size_t entry = static_cast<size_t>(directory) + 2 + static_cast<size_t>(i) * 12;
        long long tag = 0, type = 0, value = 0;
        if (!bytes.read(entry, 2, tag) || !bytes.read(entry + 2, 2, type)) return false;
        if ((tag != 256 && tag != 257) || (type != 3 && type != 4)) continue;
        // A SHORT fills only the first two bytes of the four-byte value field. Reading all four in
        // a big-endian file would turn 640 into 640 * 65536.
        if (!bytes.read(entry + 8, type == 3 ? 2 : 4, value)) return false;
        (tag == 256 ? width : height) = value;
    }
    return width > 0 && height > 0;
}

AVCodecID codecOf(Image::Format format) {
    switch (format) {
        case Image::Format::PNG: return AV_CODEC_ID_PNG;
        case Image::Format::JPG: return AV_CODEC_ID_MJPEG;
        case Image::Format::WEBP: return AV_CODEC_ID_WEBP;
        case Image::Format::BMP: return AV_CODEC_ID_BMP;
        case Image::Format::TIFF: return AV_CODEC_ID_TIFF;
        case Image::Format::GIF: return AV_CODEC_ID_GIF;
        default: return AV_CODEC_ID_NONE;
    }
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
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
    m_filePath = fullPath;
    return true;
}

const char* Image::readableFormats() { return "PNG, JPEG, WebP, BMP, TIFF, GIF"; }

bool Image::isOverSizeCap(long long width, long long height) {
    // Dividing avoids a product that could overflow for two 32-bit sizes. If the cap were 100, a
    // height of 3 would allow widths up to 33: 33x3 is 99 pixels, 34x3 is 102. The test of height
    // also rules out a division by zero.
    return width > 0 && height > 0 && width > kMaxPixels / height;
}

// Reads only the header, and returns false when it is cut short or not understood.
bool Image::declaredSize(const unsigned char* data, size_t sizeBytes, long long& width, long long& height) {
    if (!data) return false;
    const HeaderBytes bytes{data, sizeBytes, true};
    HeaderBytes little = bytes;
    little.bigEndian = false;
    switch (sniffFormat(data, sizeBytes)) {
        case Format::PNG:
            // The 8-byte signature and a 4-byte chunk length put "IHDR" at 12, the width at 16 and
            // the height at 20, so 24 bytes are needed.
            return sizeBytes >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 && bytes.read(16, 4, width) &&
                   bytes.read(20, 4, height);
        case Format::JPG: {
            TurboJpegHandle handle(tjInitDecompress());
            int jpegWidth = 0, jpegHeight = 0, subsampling = 0, colorspace = 0;
            // unsigned long has 32 bits on some platforms, where the cast below would cut off a
            // larger size.
            if (!handle || sizeBytes > 0xffffffffUL ||
                tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(sizeBytes), &jpegWidth, &jpegHeight,
                                    &subsampling, &colorspace) != 0)
                return false;
            width = jpegWidth;
            height = jpegHeight;
            return true;
        }
        case Format::WEBP: {
            int webpWidth = 0, webpHeight = 0;
            if (!WebPGetInfo(data, sizeBytes, &webpWidth, &webpHeight)) return false;
            width = webpWidth;
            height = webpHeight;
            return true;
        }
        case Format::BMP: {
            // A BITMAPCOREHEADER (12 bytes) holds 16-bit sizes, the later ones 32-bit, the height
            // negative for rows stored top first.
            long long headerSize = 0;
            // The info header follows the 14-byte file header and begins with its own size. The
            // width is at 18; the height is at 20 after a 16-bit width and at 22 after a 32-bit
            // one.
            if (!little.read(14, 4, headerSize)) return false;
            const size_t count = headerSize == 12 ? 2 : 4;
            if (!little.read(18, count, width) || !little.read(18 + count, count, height)) return false;
            // Undoes the two's complement of a negative height: -480 is stored as 4294966816, and
            // 4294967296 less that is 480.
            if (count == 4 && height >= 0x80000000LL) height = 0x100000000LL - height;
            return true;
        }
        case Format::TIFF: return tiffSize(bytes, width, height);
        case Format::GIF: return little.read(6, 2, width) && little.read(8, 2, height);
        default: return false;
    }
}

bool Image::initWithImageData(const unsigned char* data, size_t sizeBytes) {
    if (!data) return false;
    const Format format = sniffFormat(data, sizeBytes);
    if (format == Format::UNKNOWN) {
        log("Image: unknown image format");
        return false;
    }
    // Refused by the header's word, before a decoder allocates anything for it.
    long long width = 0, height = 0;
    // A header whose size can't be read is not refused here; the decoders check the size again
    // themselves.
    if (declaredSize(data, sizeBytes, width, height) && isOverSizeCap(width, height)) {
        log("Image: %s of %lldx%lld is too large", formatName(format), width, height);
        return false;
    }
    // The fast paths first; FFmpeg reads the rest and what they refuse (CMYK JPEG).
    if (format == Format::PNG && decodePng(data, sizeBytes)) return true;
    // A JPEG that fails here still gets a second attempt below, so a logged decode error need not
    // mean that the load failed.
    if (format == Format::JPG && decodeJpeg(data, sizeBytes)) return true;
    return decodeWithFfmpeg(data, sizeBytes, format);
}

bool Image::decodeWithFfmpeg(const unsigned char* data, size_t sizeBytes, Format format) {
    const AVCodec* decoder = avcodec_find_decoder(codecOf(format));
    AVCodecContextPtr context(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    AVPacketPtr packet(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    // av_new_packet takes the size as an int.
    if (!context || !packet || !frame || sizeBytes > INT32_MAX) return false;
    context->thread_count = 1;
    // A decoder reads a little past the data: av_new_packet pads it.
    if (avcodec_open2(context.get(), decoder, nullptr) < 0 ||
        av_new_packet(packet.get(), static_cast<int>(sizeBytes)) < 0)
        return false;
    std::memcpy(packet->data, data, sizeBytes);
    if (avcodec_send_packet(context.get(), packet.get()) < 0) {
        log("Image: FFmpeg can't read the %s data", decoder->name);
        return false;
    }
    // The null packet marks the end of the input. Without it a decoder that holds frames back
    // could ask for more data instead of returning the picture.
    avcodec_send_packet(context.get(), nullptr);
    if (avcodec_receive_frame(context.get(), frame.get()) < 0 || !acceptableSize(frame->width, frame->height)) {
        log("Image: FFmpeg can't decode the %s picture or its size %dx%d", decoder->name, frame->width, frame->height);
        return false;
    }
    const auto source = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    // FFmpeg's palettes have an alpha value in each entry, so a palette picture becomes RGBA even
    // if all its colours are opaque.
    const bool alpha = descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) != 0;
    const AVPixelFormat target = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // Both sizes are the same, so this converts the pixel format and scales nothing.
    SwsContextPtr sws(sws_getContext(frame->width, frame->height, source, frame->width, frame->height, target,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!sws) {
        log("Image: no conversion from %s pictures", descriptor ? descriptor->name : "unknown");
        return false;
    }
    // JPEG's YUV is full range; sws takes limited range unless told.
    if (frame->color_range == AVCOL_RANGE_JPEG) {
        int* table = nullptr;
        int* inverse = nullptr;
        // The current settings are read first so that only the source range changes. Taken as
        // limited range, 16 to 235 would be stretched to 0 to 255, clipping the darkest and
        // brightest tones.
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws.get(), &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                                     &saturation) >= 0)
            sws_setColorspaceDetails(sws.get(), inverse, 1, table, targetRange, brightness, contrast, saturation);
    }
    const int channels = alpha ? 4 : 3;
    // The cast makes the whole product size_t, so it is not computed in int.
    std::vector<unsigned char> pixels(static_cast<size_t>(frame->width) * frame->height * channels);
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    // Rows carry no padding: 5 RGB pixels take 15 bytes. toRGBA8888 and saveToFile index the
    // pixels on that basis.
    const int strides[4] = {frame->width * channels, 0, 0, 0};
    // sws_scale returns the number of rows written, and fewer than the height counts as a failure.
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return false;
    m_data.swap(pixels);
    m_width = frame->width;
    m_height = frame->height;
    m_hasAlpha = alpha;
    m_premultiplied = false;
    m_format = format;
    return true;
}

bool Image::decodePng(const unsigned char* data, size_t sizeBytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data, sizeBytes)) {
        log("Image: PNG header error: %s", png.image.message);
        return false;
    }
    // libpng takes 16-bit samples without a gamma chunk for linear light and would lighten
    // them on the way to 8 bits; viewers and the other decoders take them for sRGB.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if (!acceptableSize(png.image.width, png.image.height)) {
        log("Image: PNG of %ux%u is too large", png.image.width, png.image.height);
        return false;
    }
    // After the header is read, format describes the file, with alpha also set for a transparency
    // chunk. Overwriting it asks libpng to convert to that layout, and PNG_IMAGE_SIZE depends on
    // it, so the order of these lines matters.
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png.image));
    // The null background is allowed because alpha is never removed here. The row stride of 0
    // means packed rows.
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
    if (!handle || sizeBytes > 0xffffffffUL ||
        tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(sizeBytes), &width, &height, &subsampling,
                            &colorspace) != 0 ||
        !acceptableSize(width, height)) {
        log("Image: JPEG header error or size %dx%d refused", width, height);
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // The pitch of 0 means rows of exactly width * 3 bytes, as the buffer was sized.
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

// Takes 8-bit RGBA only and copies it, so the caller keeps its own buffer. preMulti is recorded
// and the pixels are not changed.
bool Image::initWithRawData(const unsigned char* data, size_t sizeBytes, int width, int height,
                            int bitsPerComponent, bool preMulti) {
    if (!data || width <= 0 || height <= 0 || bitsPerComponent != 8) return false;
    // For example, 16x16 needs 1024 bytes; anything beyond that is ignored.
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

// RGB pixels gain an opaque alpha of 255. Pixels that already have alpha are returned as stored,
// premultiplied or not.
std::vector<unsigned char> Image::toRGBA8888() const {
    if (m_hasAlpha) return m_data;
    const size_t pixels = static_cast<size_t>(m_width) * m_height;
    std::vector<unsigned char> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(&rgba[i * 4], &m_data[i * 3], 3);
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

// The file name decides the format: .jpg or .jpeg in any letter case writes a JPEG, any other name
// a PNG.
bool Image::saveToFile(const std::string& path, bool isToRGB) const {
    if (m_data.empty() || path.empty()) return false;
    const bool keepAlpha = m_hasAlpha && !isToRGB;
    const int srcChannels = m_hasAlpha ? 4 : 3;
    const int dstChannels = keepAlpha ? 4 : 3;
    std::vector<unsigned char> pixels;
    const unsigned char* source = m_data.data();
    // The counts differ only when alpha is to be dropped, so this is the step from four bytes to
    // three. The colours are copied as they are, not blended with a background.
    if (srcChannels != dstChannels) {
        const size_t count = static_cast<size_t>(m_width) * m_height;
        pixels.resize(count * 3);
        for (size_t i = 0; i < count; ++i) std::memcpy(&pixels[i * 3], &m_data[i * 4], 3);
        source = pixels.data();
    }
    if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg")) {
        TurboJpegHandle handle(tjInitCompress());
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        // With jpeg null, TurboJPEG allocates the output itself. JPEG has no alpha, so the fourth
        // byte of RGBA pixels is ignored. The quality is 90, with chroma halved in both
        // directions.
        if (!handle || tjCompress2(handle.get(), source, m_width, 0, m_height, dstChannels == 4 ? TJPF_RGBA : TJPF_RGB,
                                   &jpeg, &jpegSize, TJSAMP_420, 90, 0) != 0)
            return false;
        std::unique_ptr<unsigned char, TurboJpegBufferDeleter> owned(jpeg);
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
        // A file that can't be opened and a short write both return false.
        return file && std::fwrite(jpeg, 1, jpegSize, file.get()) == jpegSize;
    }
    PngImage png;
    png.image.width = static_cast<png_uint_32>(m_width);
    png.image.height = static_cast<png_uint_32>(m_height);
    png.image.format = dstChannels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The stride of 0 again means packed rows, which holds for m_data and for the stripped copy
    // alike.
    return png_image_write_to_file(&png.image, path.c_str(), 0, source, 0, nullptr) != 0;
}

}  // namespace engine
