#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Decoded pixels in memory: picture files or raw RGBA8888 bytes. Rows run top to
// bottom without gaps. PNG and JPEG take libpng's and libjpeg-turbo's fast paths;
// WebP, BMP, TIFF, GIF (its first frame) and what the fast paths refuse (CMYK
// JPEG) go through FFmpeg's image decoders. Pictures without alpha decode to
// RGB888 (3 bytes per pixel), the others to RGBA8888.
class Image : public Ref {
public:
    enum class Format { UNKNOWN, PNG, JPG, WEBP, BMP, TIFF, GIF, RAW };

    // The picture formats files are read in, for messages: "PNG, JPEG, WebP, BMP, TIFF, GIF".
    static const char* readableFormats();
    // No picture with more pixels than this is decoded (a 16000 x 16000 file would take a gigabyte).
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;
    // The size a picture's header declares, read without decoding anything (every format above);
    // false when the bytes start no header of these formats that can be read.
    static bool declaredSize(const unsigned char* data, size_t sizeBytes, long long& width, long long& height);
    // More pixels than kMaxPixels (sizes that are not positive are not: nothing to allocate).
    static bool isOverSizeCap(long long width, long long height);

    Image() = default;  // starts with one reference owned by the creator

    // Decodes a file found through the search paths. Logs and returns false
    // when it is missing, of another format, corrupt, or over the size cap by its header.
    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, size_t sizeBytes);
    // Copies width x height pixels of 8-bit RGBA (only 8 bits per component is supported).
    bool initWithRawData(const unsigned char* data, size_t sizeBytes, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    // Writes PNG (or JPEG by a ".jpg"/".jpeg" name); isToRGB drops the alpha channel.
    bool saveToFile(const std::string& path, bool isToRGB = true) const;

    const unsigned char* getData() const { return m_data.data(); }
    size_t getDataLen() const { return m_data.size(); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha; }
    int getBitPerPixel() const { return m_hasAlpha ? 32 : 24; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    Format getFileType() const { return m_format; }
    const std::string& getFilePath() const { return m_filePath; }

    // Pixels as tightly packed RGBA8888, whatever the decoded layout.
    std::vector<unsigned char> toRGBA8888() const;

private:
    bool decodePng(const unsigned char* data, size_t sizeBytes);
    bool decodeJpeg(const unsigned char* data, size_t sizeBytes);
    bool decodeWithFfmpeg(const unsigned char* data, size_t sizeBytes, Format format);

    std::vector<unsigned char> m_data;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
    bool m_premultiplied = false;
    Format m_format = Format::UNKNOWN;
    std::string m_filePath;
};

}  // namespace engine
