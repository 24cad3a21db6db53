/*
 * Shows a rectangle of a texture as one quad. The factories and init methods end in
 * initWithTexture, apart from plain create(), which leaves the sprite without a texture and so
 * drawing nothing. m_rect picks the texels and m_contentSize the size they are drawn at;
 * setTextureRect sets both, but a later setContentSize stretches the picture. draw() turns this
 * state, the colour and the displayed opacity into a QuadCommand.
 */
#include "engine/scene/Sprite.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/RefMap.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

namespace engine {

Sprite::Sprite() { m_anchorPoint = Vec2(0.5f, 0.5f); }

Sprite::~Sprite() {
    if (m_texture) m_texture->release();
}

Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    return autoreleaseIfInitialized(sprite, sprite->init());
}

Sprite* Sprite::create(const std::string& filename) {
    auto* sprite = new Sprite();
    return autoreleaseIfInitialized(sprite, sprite->initWithFile(filename));
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    auto* sprite = new Sprite();
    return autoreleaseIfInitialized(sprite, sprite->initWithTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    auto* sprite = new Sprite();
    return autoreleaseIfInitialized(sprite, sprite->initWithTexture(texture, rect));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* sprite = new Sprite();
    return autoreleaseIfInitialized(sprite, sprite->initWithSpriteFrame(frame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) log("Sprite: no sprite frame named \"%s\"", name.c_str());
    return frame ? createWithSpriteFrame(frame) : nullptr;
}

bool Sprite::init() { return true; }

bool Sprite::initWithFile(const std::string& filename) {
    // An empty name never reaches the cache; it fails here with the same log line as a file that
    // can't be loaded.
    Texture2D* texture = filename.empty() ? nullptr : TextureCache::getInstance()->addImage(filename);
    if (!texture) {
        log("Sprite: can't create a sprite from \"%s\"", filename.c_str());
        return false;
    }
    return initWithTexture(texture);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture || !Sprite::init()) return false;  // not virtual: a subclass's init() may call this
    // The order matters: giving a sprite its first texture resets the rectangle to the whole
    // texture, so the wanted rectangle must be set afterwards.
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    return frame && initWithTexture(frame->getTexture(), frame->getRect());
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == m_texture) return;
    const bool hadTexture = m_texture != nullptr;
    // The new texture is retained before the old one is released, so it can't be destroyed in
    // between if the old one held the last link to it.
    if (texture) texture->retain();
    if (m_texture) m_texture->release();
    m_texture = texture;
    // Only a first texture sets the rectangle. Swapping one texture for another keeps the current
    // rectangle and content size.
    if (!hadTexture && texture) setTextureRect(Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

void Sprite::setTextureRect(const Rect& rect) {
    m_rect = rect;
    setContentSize(rect.size);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // A null frame leaves the current picture in place, which also covers a lookup by name that
    // finds nothing.
    if (!frame) return;
    setTexture(frame->getTexture());
    setTextureRect(frame->getRect());
}

void Sprite::setSpriteFrame(const std::string& name) {
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

// The sprite stores no frame, only the texture and rectangle, so this builds its result from
// those. Use isFrameDisplayed() to compare frames, not pointers.
SpriteFrame* Sprite::getSpriteFrame() const { return SpriteFrame::createWithTexture(m_texture, m_rect); }

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    // Compares what is shown, so two separate frames with the same texture and rectangle both
    // count as displayed.
    return frame && frame->getTexture() == m_texture && frame->getRect() == m_rect;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (!m_texture || m_contentSize.width <= 0 || m_contentSize.height <= 0) return;
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    const float texWidth = static_cast<float>(m_texture->getPixelsWide());
    const float texHeight = static_cast<float>(m_texture->getPixelsHigh());
    // Texture coordinates are fractions of the texture: x = 16 and width 32 in a texture 64 wide
    // give left 0.25 and right 0.75.
    float left = m_rect.origin.x / texWidth, right = (m_rect.origin.x + m_rect.size.width) / texWidth;
    // Texture row 0 is the image's top row: the rectangle's top is the smaller t.
    float top = m_rect.origin.y / texHeight, bottom = (m_rect.origin.y + m_rect.size.height) / texHeight;
    // Flipping swaps only the texture coordinates; the quad's corners stay where they are.
    if (m_flippedX) std::swap(left, right);
    if (m_flippedY) std::swap(top, bottom);

    const unsigned char opacity = getDisplayedOpacity();
    const bool premultiplied = m_texture->hasPremultipliedAlpha();
    auto channel = [&](unsigned char c) {
        // Premultiplied texels already contain their alpha, so fading must scale the colour as
        // well: 200 at opacity 128 becomes 100. Otherwise the blending applies the vertex alpha
        // and the colour stays as it is.
        return premultiplied ? static_cast<unsigned char>(c * opacity / 255) : c;
    };
    const unsigned char r = channel(m_color.r), g = channel(m_color.g), b = channel(m_color.b);
    const float w = m_contentSize.width, h = m_contentSize.height;
    // Corners run bottom-left, bottom-right, top-left, top-right. y points up, so the corners at y
    // = 0 take the bottom texture coordinate.
    const V3F_C4B_T2F quad[4] = {
        {0, 0, 0, r, g, b, opacity, left, bottom},
        {w, 0, 0, r, g, b, opacity, right, bottom},
        {0, h, 0, r, g, b, opacity, left, top},
        {w, h, 0, r, g, b, opacity, right, top},
    };
    // A custom blend function overrides the choice made from the texture's alpha format.
    const BlendFunc blend = m_customBlend   ? m_blendFunc
                            : premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED
                                            : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    QuadCommand command;
    // Full opacity and opaque texels are not enough: a custom blend may still mix in what lies
    // behind the quad.
    const bool opaque = !m_customBlend && opacity == 255 && m_texture->isOpaque();
    command.init(m_globalZOrder, m_texture->getName(), program, blend, quad, transform, opaque);
    // The GL name stays the same when a texture is uploaded again, so the version is what tells
    // its new content from the old.
    command.setTextureVersion(m_texture->getContentVersion());
    const bool wholeTexels = m_rect.origin.x == std::floor(m_rect.origin.x) &&
                             m_rect.origin.y == std::floor(m_rect.origin.y) && w == std::floor(w) && h == std::floor(h);
    // Holds only for an untinted, unstretched rectangle on whole texels: (16, 0, 32, 32) drawn at
    // 32x32 qualifies, but an origin of x = 16.5 or a content size of 64x64 does not.
    if (r == 255 && g == 255 && b == 255 && wholeTexels && m_rect.size == m_contentSize)
        command.setPlainTexels(m_rect.size);
    renderer->addCommand(command);
}

}  // namespace engine
