#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/ContentVersion.h"
#include "engine/render/RenderCommand.h"
#include "engine/scene/Node.h"

namespace engine {

// Keeps shapes drawn into it until clear(): lines of the node's line width and
// filled rectangles, in node coordinates. Colours are 0..1 per channel.
class DrawNode : public Node {
public:
    static DrawNode* create(float defaultLineWidth = 1.0f);  // autoreleased

    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void clear();
    // Changes with every shape added and every clear (see ContentVersion.h).
    uint64_t getShapesVersion() const { return m_shapesVersion; }
    void setLineWidth(float width) { m_lineWidth = width; }
    float getLineWidth() const { return m_lineWidth; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    explicit DrawNode(float lineWidth) : m_lineWidth(lineWidth) {}
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color);

    std::vector<V2F_C4B> m_vertices;  // triangles, opacity not yet applied
    float m_lineWidth;
    uint64_t m_shapesVersion = nextContentVersion();
    BlendFunc m_blendFunc;
};

}  // namespace engine
