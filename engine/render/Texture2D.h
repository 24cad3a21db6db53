#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/ContentVersion.h"

namespace engine {

class Image;

// One GL texture of RGBA8888 pixels; the GL name is deleted with the object.
// Main (GL) thread only.
class Texture2D : public Ref {
public:
    enum class PixelFormat { RGBA8888 };

    Texture2D() = default;  // starts with one reference owned by the creator
    ~Texture2D() override;

    // Uploads the image (RGB888 images are widened to RGBA8888).
    bool initWithImage(Image* image, PixelFormat format = PixelFormat::RGBA8888);
    // Uploads width x height pixels of tightly packed RGBA8888, rows top first.
    // data may be null to allocate without content (render targets).
    bool initWithData(const void* data, size_t sizeBytes, PixelFormat format, int width, int height);
    // Re-specifies the whole texture with pixels of the same layout and a new size.
    bool updateWithData(const void* data, int width, int height);

    GLuint getName() const { return m_name; }
    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return Size(static_cast<float>(m_width), static_cast<float>(m_height)); }
    PixelFormat getPixelFormat() const { return PixelFormat::RGBA8888; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    void setPremultipliedAlpha(bool premultiplied) { m_premultiplied = premultiplied; }
    // Every pixel of the last upload has alpha 255 (false for a texture drawn into).
    bool isOpaque() const { return m_opaque; }
    // Changes with every upload and every drawing into the texture (see ContentVersion.h).
    uint64_t getContentVersion() const { return m_contentVersion; }
    // For drawing into the texture outside an upload (render targets).
    void markContentChanged() { m_contentVersion = nextContentVersion(); }

private:
    GLuint m_name = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_premultiplied = false;
    bool m_opaque = false;
    uint64_t m_contentVersion = 0;
};

}  // namespace engine
