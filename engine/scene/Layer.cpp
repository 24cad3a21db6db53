/*
 * Sets up layers that cover the design size, and draws the coloured kind as a filled rectangle.
 * The colour is split between the node's colour and opacity at set-up, and draw() reads both back
 * each time, so later changes to either show in the next frame.
 */
#include "engine/scene/Layer.h"

#include "engine/base/Director.h"
#include "engine/base/RefMap.h"
#include "engine/render/GLProgramCache.h"

namespace engine {

Layer* Layer::create() {
    auto* layer = new Layer();
    return autoreleaseIfInitialized(layer, layer->init());
}

bool Layer::init() {
    coverDesignSize();
    return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
    const Size size = Director::getInstance()->getWinSize();
    return create(color, size.width, size.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    return autoreleaseIfInitialized(layer, layer->initWithColor(color, width, height));
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    // Has to follow Layer::init(), which sets the design size and would overwrite the width and
    // height given here.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    const float w = m_contentSize.width, h = m_contentSize.height;
    // Includes the opacity of the parents, so fading a parent fades the fill too.
    const unsigned char a = getDisplayedOpacity();
    const unsigned char r = m_color.r, g = m_color.g, b = m_color.b;
    // Two triangles that share the diagonal from (w,0) to (0,h), in node space; the transform
    // given to the command places them.
    std::vector<V2F_C4B> vertices = {{0, 0, r, g, b, a}, {w, 0, r, g, b, a}, {0, h, r, g, b, a},
                                     {w, 0, r, g, b, a}, {w, h, r, g, b, a}, {0, h, r, g, b, a}};
    TrianglesCommand command;
    command.init(m_globalZOrder, GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR),
                 m_blendFunc, std::move(vertices), transform);
    renderer->addCommand(command);
}

}  // namespace engine
