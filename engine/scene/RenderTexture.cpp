/*
 * Draws parts of the scene into a texture through a frame buffer of its own, and shows or saves
 * the result. begin() opens a command group and end() closes it, so the two must be paired; what
 * is queued between them lands in that group and runs later, when the renderer does. The texture
 * is shown by a sprite that visit() draws, while newImage() reads the pixels back at once and
 * saveToFile() queues such a read.
 */
#include "engine/scene/RenderTexture.h"

#include <cfloat>
#include <memory>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/RefMap.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/ReadBack.h"
#include "engine/scene/Sprite.h"

namespace engine {

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat) {
    auto* target = new RenderTexture();
    return autoreleaseIfInitialized(target, target->initWithSize(width, height));
}

bool RenderTexture::initWithSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    m_width = width;
    m_height = height;
    m_texture = new Texture2D();
    // Null data allocates storage without content. m_texture is already set, so the destructor
    // releases it if this fails.
    if (!m_texture->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, width, height)) return false;
    GLint previous = 0;
    // Another frame buffer may be bound at this point, so its name is saved here and bound again
    // whether or not the new one is complete.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &m_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getName(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Storage allocated without data has undefined content; clearing it makes the target start
        // transparent.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        log("RenderTexture: frame buffer of %dx%d incomplete", width, height);
        return false;
    }
    m_sprite = Sprite::createWithTexture(m_texture);
    if (!m_sprite) return false;
    // The factory returns an autoreleased sprite; this reference keeps it until the destructor
    // gives it back.
    m_sprite->retain();
    m_sprite->setFlippedY(true);  // texture rows run bottom-up
    m_sprite->setAnchorPoint(Vec2(0, 0));
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    return true;
}

RenderTexture::~RenderTexture() {
    // Each member is tested because initWithSize can fail before it has made them all.
    if (m_frameBuffer) glDeleteFramebuffers(1, &m_frameBuffer);
    if (m_sprite) m_sprite->release();
    if (m_texture) m_texture->release();
}

void RenderTexture::queueBegin(bool clear, const Color4F& clearColor) {
    Renderer* renderer = Director::getInstance()->getRenderer();
    // The group takes this node's global z as its place among the other commands; the z values
    // inside it only order its own content.
    renderer->pushGroup(m_globalZOrder);
    CustomCommand command;
    command.init(-FLT_MAX);  // first in its group
    const GLuint frameBuffer = m_frameBuffer;
    const int width = m_width, height = m_height;
    // Nothing touches GL until the renderer runs this. It copies the values it needs and reads no
    // member of the node then.
    command.func = [renderer, frameBuffer, width, height, clear, clearColor] {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glViewport(0, 0, width, height);
        // One unit is one pixel: a 64x32 target shows x from 0 to 64 and y from 0 to 32.
        renderer->setProjection(Mat4::orthographic(0, static_cast<float>(width), 0, static_cast<float>(height)));
        if (clear) {
            glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    };
    renderer->addCommand(command);
}

void RenderTexture::begin() { queueBegin(false, Color4F()); }

void RenderTexture::beginWithClear(float r, float g, float b, float a) { queueBegin(true, Color4F(r, g, b, a)); }

void RenderTexture::end() {
    Renderer* renderer = Director::getInstance()->getRenderer();
    CustomCommand command;
    command.init(FLT_MAX);  // last in its group
    // Undoes the projection set by the group's first command, so that later commands draw with the
    // director's again.
    command.func = [] { Director::getInstance()->applyViewProjection(); };
    renderer->addCommand(command);
    renderer->popGroup();
    // The version changes when the drawing is queued, not when it runs, so a sprite drawn after
    // end() already carries the new one.
    m_texture->markContentChanged();
}

Image* RenderTexture::newImage() const {
    std::vector<unsigned char> topDown(static_cast<size_t>(m_width) * m_height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The pixels are read from the bound frame buffer, so drawing that is still queued is not in
    // the image. The earlier binding is restored straight after.
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    readFramePixels(topDown.data(), m_width, m_height, true);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    auto* image = new Image();
    if (!image->initWithRawData(topDown.data(), topDown.size(), m_width, m_height, 8, false)) {
        // On failure the creator's reference is dropped here; on success it passes to the caller.
        image->release();
        return nullptr;
    }
    return image;
}

bool RenderTexture::saveToFile(const std::string& fileName, ImageFormat format, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> callback) {
    if (fileName.empty()) return false;
    const std::string path = FileUtils::getInstance()->getWritablePath() + fileName;
    // JPEG has no alpha channel, so it is written as RGB even when isRGBA is true.
    const bool toRGB = format == ImageFormat::JPEG || !isRGBA;
    // The queued command keeps the target alive until it has run or been dropped.
    retain();
    // Copies of the lambda share this one reference; the deleter gives it back when the last copy
    // is gone.
    std::shared_ptr<RenderTexture> target(this, [](RenderTexture* t) { t->release(); });
    CustomCommand command;
    command.init(m_globalZOrder);
    command.func = [target, path, toRGB, callback] {
        Image* image = target->newImage();
        const bool saved = image && image->saveToFile(path, toRGB);
        if (image) image->release();
        if (!saved) log("RenderTexture: can't save \"%s\"", path.c_str());
        // Runs while the renderer is executing commands, and only after a successful write; a
        // failure reaches the log but not the callback.
        if (saved && callback) callback(target.get(), path);
    };
    Director::getInstance()->getRenderer()->addCommand(command);
    // True means the write was queued, not that the file exists.
    return true;
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    Node::visit(renderer, parentTransform, parentFlags);
    // The sprite is not added as a child, so it needs this node's transform passed in, and the
    // visibility test above has to cover it too. Being visited last, it is queued after the node's
    // children.
    m_sprite->visit(renderer, parentTransform * getNodeToParentTransform(), parentFlags);
}

}  // namespace engine
