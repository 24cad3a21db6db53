/*
 * Uploads RGBA8888 pixels into one GL texture and records their size, opacity and content version.
 * initWithImage converts the image and passes its bytes to initWithData, which checks them, makes
 * the GL name if there is none and sets the sampling; updateWithData then does the upload. Calling
 * updateWithData directly works only once a name exists.
 */
#include "engine/render/Texture2D.h"

#include "engine/base/Log.h"
#include "engine/render/Image.h"

namespace engine {

namespace {

bool allOpaque(const unsigned char* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

}  // namespace

Texture2D::~Texture2D() {
    if (m_name) glDeleteTextures(1, &m_name);
}

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) {
        log("Texture2D: no image to upload");
        return false;
    }
    std::vector<unsigned char> rgba = image->toRGBA8888();
    m_premultiplied = image->hasPremultipliedAlpha();
    return initWithData(rgba.data(), rgba.size(), format, image->getWidth(), image->getHeight());
}

bool Texture2D::initWithData(const void* data, size_t sizeBytes, PixelFormat, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // Null data skips the length check; otherwise a 4x2 image needs at least 4 * 2 * 4 = 32 bytes.
    // The cast comes first so that the product is computed in size_t, not int.
    if (data && sizeBytes < static_cast<size_t>(width) * height * 4) {
        log("Texture2D: %zu bytes are short of %dx%d RGBA", sizeBytes, width, height);
        return false;
    }
    if (!m_name) glGenTextures(1, &m_name);
    if (!m_name) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_name);
    // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return updateWithData(data, width, height);
}

bool Texture2D::updateWithData(const void* data, int width, int height) {
    if (!m_name || width <= 0 || height <= 0) return false;
    // Errors left by earlier calls must not count against this upload (bounded: a lost context keeps reporting).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_name);
    // Rows are tightly packed: under an alignment of 8, a 3-pixel row of 12 bytes would be read as
    // 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    m_width = width;
    m_height = height;
    m_opaque = data && allOpaque(static_cast<const unsigned char*>(data), size_t(width) * height);
    markContentChanged();
    return glGetError() == GL_NO_ERROR;
}

}  // namespace engine
