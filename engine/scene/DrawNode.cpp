/*
 * Turns lines and rectangles into coloured triangles that stay in m_vertices until clear().
 * drawLine and drawSolidRect both feed addTriangle, which also renews the shapes version. draw()
 * queues a copy of the list with the node's displayed opacity applied.
 */
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>

#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

unsigned char toByte(float channel) {
    // Clamping first keeps the result within a byte: 1.2 gives 255, and 0.5 gives 127.5, rounded
    // to 128.
    return static_cast<unsigned char>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}

}  // namespace

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* node = new DrawNode(defaultLineWidth);
    node->autorelease();
    return node;
}

void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color) {
    const unsigned char r = toByte(color.r), g = toByte(color.g), bl = toByte(color.b), al = toByte(color.a);
    for (const Vec2& p : {a, b, c}) m_vertices.push_back(V2F_C4B{p.x, p.y, r, g, bl, al});
    m_shapesVersion = nextContentVersion();
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    const Vec2 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A line of no length has no direction to divide by, so it adds nothing and leaves the version
    // as it was.
    if (length <= 0) return;
    // A line is a rectangle of the line width centred on the segment.
    const Vec2 n = Vec2(-d.y / length, d.x / length) * (m_lineWidth / 2);
    // With a line width of 2, (0,0) to (10,0) gives n = (0,1), so the corners lie at y = 1 and y =
    // -1.
    addTriangle(from + n, from - n, to + n, color);
    addTriangle(from - n, to - n, to + n, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 b(destination.x, origin.y), d(origin.x, destination.y);
    addTriangle(origin, b, destination, color);
    addTriangle(origin, destination, d, color);
}

void DrawNode::clear() {
    m_vertices.clear();
    m_shapesVersion = nextContentVersion();
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (m_vertices.empty()) return;
    const unsigned char opacity = getDisplayedOpacity();
    // The stored vertices keep their own alpha, so opacity is applied afresh on each draw instead
    // of compounding. Alpha 128 at opacity 128 is sent as 64.
    std::vector<V2F_C4B> vertices = m_vertices;
    if (opacity != 255)
        for (V2F_C4B& v : vertices) v.a = static_cast<unsigned char>(v.a * opacity / 255);
    TrianglesCommand command;
    command.init(m_globalZOrder, GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR),
                 m_blendFunc, std::move(vertices), transform);
    renderer->addCommand(command);
}

}  // namespace engine
