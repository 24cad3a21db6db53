#pragma once

#include "engine/render/RenderCommand.h"
#include "engine/scene/Node.h"

namespace engine {

// A full-screen container: its content size is the design size, it scales about
// its centre and its position places its bottom-left corner, so moving and
// scaling a layer acts as a camera over everything on it.
class Layer : public Node {
public:
    static Layer* create();  // autoreleased; null when init() fails
    bool init() override;

protected:
    Layer() = default;
};

// A layer filled with one colour; the colour's alpha is its opacity.
class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color);  // design size
    static LayerColor* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setBlendFunc(const BlendFunc& blend) { m_blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }

protected:
    LayerColor() = default;
    BlendFunc m_blendFunc;
};

}  // namespace engine
