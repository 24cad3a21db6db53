#pragma once

#include <GLES2/gl2.h>

#include <functional>
#include <string>

#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace engine {

class Image;
class Sprite;

// An off-screen RGBA8888 target. Between begin() and end(), visits draw into it
// instead of the view, with the design space mapped one point to one pixel from
// its bottom-left corner. Drawing happens when the renderer runs (at the end of
// the frame, or at once through Renderer::render()). Main (GL) thread only.
class RenderTexture : public Node {
public:
    enum class ImageFormat { PNG, JPEG };

    // Autoreleased; null when the frame buffer can't be made. Starts transparent.
    static RenderTexture* create(int width, int height,
                                 Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();

    // Queues writing the texture to the writable path + fileName once the queued
    // drawing has run; false when the name is empty. The callback (optional) gets
    // the full path after the file is written. A failed write is logged.
    bool saveToFile(const std::string& fileName, ImageFormat format = ImageFormat::PNG, bool isRGBA = true,
                    std::function<void(RenderTexture*, const std::string&)> callback = nullptr);
    // Reads the texture now (top row first). The caller owns the image; null on failure.
    Image* newImage() const;

    Texture2D* getTexture() const { return m_texture; }
    // A sprite showing the texture upright.
    Sprite* getSprite() const { return m_sprite; }
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    RenderTexture() = default;
    ~RenderTexture() override;
    bool initWithSize(int width, int height);
    void queueBegin(bool clear, const Color4F& clearColor);

    int m_width = 0;
    int m_height = 0;
    GLuint m_frameBuffer = 0;
    Texture2D* m_texture = nullptr;  // retained
    Sprite* m_sprite = nullptr;      // retained
};

}  // namespace engine
