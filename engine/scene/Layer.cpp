#include "engine/scene/Layer.h"

#include "engine/base/Director.h"
#include "engine/render/GLProgramCache.h"

namespace engine {

Layer::Layer() {
    m_anchorPoint = Vec2(0.5f, 0.5f);
    m_ignoreAnchorPointForPosition = true;
}

Layer* Layer::create() {
    auto* layer = new Layer();
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
    const Size size = Director::getInstance()->getWinSize();
    return create(color, size.width, size.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    const float w = m_contentSize.width, h = m_contentSize.height;
    const unsigned char a = getDisplayedOpacity();
    const unsigned char r = m_color.r, g = m_color.g, b = m_color.b;
    std::vector<V2F_C4B> vertices = {{0, 0, r, g, b, a}, {w, 0, r, g, b, a}, {0, h, r, g, b, a},
                                     {w, 0, r, g, b, a}, {w, h, r, g, b, a}, {0, h, r, g, b, a}};
    TrianglesCommand command;
    command.init(m_globalZOrder, GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR),
                 m_blendFunc, std::move(vertices), transform);
    renderer->addCommand(command);
}

}  // namespace engine
