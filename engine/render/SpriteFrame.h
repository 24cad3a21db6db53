#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/Texture2D.h"

namespace engine {

// A rectangle of a texture (in texture pixels, origin top left) that a sprite shows.
// Holds one reference on its texture.
class SpriteFrame : public Ref {
public:
    // All autoreleased; null when the texture or file is unusable.
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    Texture2D* getTexture() const { return m_texture; }
    const Rect& getRect() const { return m_rect; }
    const Size& getOriginalSize() const { return m_originalSize; }
    const Vec2& getOffset() const { return m_offset; }
    bool isRotated() const { return m_rotated; }

private:
    SpriteFrame() = default;
    ~SpriteFrame() override;

    Texture2D* m_texture = nullptr;  // retained
    Rect m_rect;
    Vec2 m_offset;
    Size m_originalSize;
    bool m_rotated = false;
};

}  // namespace engine
