#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/base/Types.h"

namespace engine {

class GLProgram;
class Renderer;

struct BlendFunc {
    GLenum src = GL_SRC_ALPHA;
    GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ALPHA_PREMULTIPLIED;
};

// One unit of drawing queued by a node's visit and executed by the renderer.
// The renderer copies a command when it is added, so a node may re-arm and
// re-add the same command object in the same frame.
class RenderCommand {
public:
    virtual ~RenderCommand() = default;
    float getGlobalOrder() const { return m_globalOrder; }
    virtual std::unique_ptr<RenderCommand> clone() const = 0;
    virtual void execute(Renderer& renderer) const = 0;
    // Executing this command puts on the frame buffer exactly what `other` put there, given the
    // same pixels under it, the same projection and viewport. False when that cannot be known.
    virtual bool drawsLike(const RenderCommand& /*other*/) const { return false; }
    // The blending this command leaves set for the commands after it; null: what it found.
    virtual const BlendFunc* blendLeft() const { return nullptr; }

protected:
    float m_globalOrder = 0;
};

// Runs a callback on the GL thread when the renderer reaches it.
class CustomCommand : public RenderCommand {
public:
    void init(float globalOrder) { m_globalOrder = globalOrder; }
    std::function<void()> func;

    std::unique_ptr<RenderCommand> clone() const override { return std::make_unique<CustomCommand>(*this); }
    void execute(Renderer&) const override {
        if (func) func();
    }
};

struct V3F_C4B_T2F {
    float x, y, z;
    unsigned char r, g, b, a;
    float u, v;
};

struct V2F_C4B {
    float x, y;
    unsigned char r, g, b, a;
};

// A textured quad in node space (a triangle strip of 4 vertices).
class QuadCommand : public RenderCommand {
public:
    // `opaque`: every fragment has alpha 1 (opaque texture, opaque vertices, the usual blend), so
    // blending would give the source unchanged and is left out: llvmpipe then skips reading the
    // destination, and a quad covering whole tiles replaces what was binned under it.
    void init(float globalOrder, GLuint texture, GLProgram* program, const BlendFunc& blend, const V3F_C4B_T2F* quad,
              const Mat4& modelView, bool opaque = false);

    // The quad shows a rectangle of whole texels of this size (in texels), in white at full
    // opacity. When it then lands on the frame buffer texel for pixel, on whole pixels, it is
    // drawn as a plain texel copy (unfiltered, no colour): the same pixels as the filtered
    // draw, which samples every texel at its centre, and a path llvmpipe runs far faster.
    void setPlainTexels(const Size& texels) { m_plainTexels = texels; }
    // The texture's content stamp (ContentVersion.h); 0, unknown, draws like nothing.
    void setTextureVersion(uint64_t version) { m_textureVersion = version; }

    std::unique_ptr<RenderCommand> clone() const override { return std::make_unique<QuadCommand>(*this); }
    void execute(Renderer& renderer) const override;
    bool drawsLike(const RenderCommand& other) const override;
    const BlendFunc* blendLeft() const override { return m_opaque ? nullptr : &m_blend; }

private:
    // Opaque, plain and landing texel for pixel on whole pixels of the current viewport.
    bool copiesTexels(const Renderer& renderer) const;

    GLuint m_texture = 0;
    GLProgram* m_program = nullptr;  // owned by the program cache
    BlendFunc m_blend;
    V3F_C4B_T2F m_quad[4] = {};
    Mat4 m_modelView;
    bool m_opaque = false;
    Size m_plainTexels;  // zero: not plain
    uint64_t m_textureVersion = 0;
};

// Untextured coloured triangles in node space.
class TrianglesCommand : public RenderCommand {
public:
    void init(float globalOrder, GLProgram* program, const BlendFunc& blend, std::vector<V2F_C4B> vertices,
              const Mat4& modelView);

    std::unique_ptr<RenderCommand> clone() const override { return std::make_unique<TrianglesCommand>(*this); }
    void execute(Renderer& renderer) const override;
    bool drawsLike(const RenderCommand& other) const override;
    const BlendFunc* blendLeft() const override { return &m_blend; }

private:
    GLProgram* m_program = nullptr;  // owned by the program cache
    BlendFunc m_blend;
    std::vector<V2F_C4B> m_vertices;
    Mat4 m_modelView;
};

}  // namespace engine
