#pragma once

#include <string>

#include "engine/render/RenderCommand.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace engine {

// A node that draws a rectangle of a texture at the rectangle's size. Its anchor
// point starts at its centre. It holds one reference on its texture.
class Sprite : public Node {
public:
    // All autoreleased; null (with a log line for files) when the source is unusable.
    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);

    // A new texture keeps the current rectangle unless the sprite had none.
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return m_texture; }
    // Rectangle of the texture in texture pixels, origin at its top-left corner;
    // also becomes the content size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_rect; }
    // Shows the frame's texture and rectangle. The sprite keeps the texture, not
    // the frame, so caches alone decide how long frames live.
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& name);
    // A new autoreleased frame of what is shown now; null without a texture.
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool flipped) { m_flippedX = flipped; }
    void setFlippedY(bool flipped) { m_flippedY = flipped; }
    bool isFlippedX() const { return m_flippedX; }
    bool isFlippedY() const { return m_flippedY; }
    void setBlendFunc(const BlendFunc& blend) { m_blendFunc = blend; m_customBlend = true; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    // setBlendFunc was called: the texture's alpha no longer picks the blending.
    bool hasCustomBlendFunc() const { return m_customBlend; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    Sprite();
    ~Sprite() override;

    Texture2D* m_texture = nullptr;  // retained
    Rect m_rect;
    bool m_flippedX = false;
    bool m_flippedY = false;
    BlendFunc m_blendFunc;
    bool m_customBlend = false;
};

}  // namespace engine
