/*
 * Runs a frame's queued drawing commands in sorted order, without redrawing a start that matches
 * the frame before. Commands are cloned into the queue on top of the group stack; render sorts the
 * top queue, passes it to executeTop and empties the queues, while a nested queue runs when its
 * group command is reached. executeTop compares commands through drawsLike and puts back a texture
 * copy of the frame buffer where it still holds. The GL context must be current during render and
 * forgetDrawn.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"

namespace engine {

const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
// Colours already multiplied by alpha take GL_ONE: half-transparent white is stored as 0.5, and
// GL_SRC_ALPHA would darken it to 0.25.
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

namespace {

// Keeps an index, not a reference, since m_queues may move its elements as it grows. The inherited
// drawsLike returns false, so a group ends the comparable start of a frame.
class GroupCommand : public RenderCommand {
public:
    GroupCommand(float globalOrder, size_t queueIndex) : m_queueIndex(queueIndex) { m_globalOrder = globalOrder; }
    std::unique_ptr<RenderCommand> clone() const override { return std::make_unique<GroupCommand>(*this); }
    void execute(Renderer& renderer) const override { renderer.executeQueue(m_queueIndex); }

private:
    size_t m_queueIndex;
};

// Of the texture bound to unit 0.
void setTextureFilter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Only colour uses the given factors. Alpha 0.5 over alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75; with
// GL_SRC_ALPHA as source factor it would stay 0.5.
void applyBlend(const BlendFunc& blend) {
    glEnable(GL_BLEND);
    // Alpha accumulates as coverage so a transparent clear colour stays meaningful.
    glBlendFuncSeparate(blend.src, blend.dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

// The vertices are copied, so the caller's array may go. m_plainTexels and m_textureVersion keep
// their former values until their setters are called.
void QuadCommand::init(float globalOrder, GLuint texture, GLProgram* program, const BlendFunc& blend,
                       const V3F_C4B_T2F* quad, const Mat4& modelView, bool opaque) {
    m_globalOrder = globalOrder;
    m_opaque = opaque;
    m_texture = texture;
    m_program = program;
    m_blend = blend;
    std::copy(quad, quad + 4, m_quad);
    m_modelView = modelView;
}

// Decided at execution, because it depends on the projection and viewport set then. Texture
// coordinates are not checked here: the caller of setPlainTexels vouches for them.
bool QuadCommand::copiesTexels(const Renderer& renderer) const {
    if (!m_opaque || m_plainTexels.width <= 0 || m_plainTexels.height <= 0) return false;
    const Mat4 mvp = renderer.getProjection() * m_modelView;
    if (mvp.m[3] != 0 || mvp.m[7] != 0 || mvp.m[15] != 1) return false;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto pixel = [&](const V3F_C4B_T2F& v) {
        const Vec2 ndc = mvp.transformPoint(Vec2(v.x, v.y));
        return Vec2(viewport[0] + (ndc.x + 1) * 0.5f * viewport[2], viewport[1] + (ndc.y + 1) * 0.5f * viewport[3]);
    };
    // Corners 0 and 3 are (0, 0) and (w, h) of the quad; 1 and 2 the other two.
    const Vec2 p0 = pixel(m_quad[0]), p1 = pixel(m_quad[1]), p2 = pixel(m_quad[2]), p3 = pixel(m_quad[3]);
    // In pixels, to absorb float rounding: a corner at 100.0005 counts as whole, one at 100.01
    // does not and the quad is drawn filtered.
    constexpr float kTolerance = 1.0f / 1024;
    const auto near = [](float a, float b) { return std::fabs(a - b) <= kTolerance; };
    const auto whole = [&](float a) { return near(a, std::round(a)); };
    return whole(p0.x) && whole(p0.y) && near(p1.y, p0.y) && near(p2.x, p0.x) && near(p3.x, p1.x) &&
           near(p3.y, p2.y) && near(std::fabs(p1.x - p0.x), m_plainTexels.width) &&
           near(std::fabs(p2.y - p0.y), m_plainTexels.height);
}

void QuadCommand::execute(Renderer& renderer) const {
    if (!m_program) return;
    const bool copies = copiesTexels(renderer);
    GLProgram* program =
        copies ? GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE) : m_program;
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(m_modelView);
    if (m_opaque)
        glDisable(GL_BLEND);
    else
        applyBlend(m_blend);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    GL::enableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // The attribute pointers are addresses in this command's own memory, read during glDrawArrays,
    // so no GL_ARRAY_BUFFER may be bound here.
    const auto* base = reinterpret_cast<const unsigned char*>(m_quad);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F), base);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, r));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, u));
    if (copies) setTextureFilter(GL_NEAREST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Every other draw of the texture filters it.
    if (copies) setTextureFilter(GL_LINEAR);
    // Drawing callbacks further on expect the blending every other command leaves on.
    if (m_opaque) glEnable(GL_BLEND);
    renderer.addDrawnBatches(1);
    renderer.addDrawnVertices(4);
}

// A texture's content can change under the same name, hence the version. Bytes are compared, so
// 0.0 and -0.0 differ, which merely costs a redraw; a wrong true would leave stale pixels on
// screen.
bool QuadCommand::drawsLike(const RenderCommand& other) const {
    const auto* quad = dynamic_cast<const QuadCommand*>(&other);
    return quad && m_textureVersion != 0 && m_textureVersion == quad->m_textureVersion &&
           m_texture == quad->m_texture && m_program == quad->m_program && m_blend.src == quad->m_blend.src &&
           m_blend.dst == quad->m_blend.dst && m_opaque == quad->m_opaque && m_plainTexels == quad->m_plainTexels &&
           std::memcmp(m_quad, quad->m_quad, sizeof m_quad) == 0 &&
           std::memcmp(m_modelView.m, quad->m_modelView.m, sizeof m_modelView.m) == 0;
}

void TrianglesCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blend,
                            std::vector<V2F_C4B> vertices, const Mat4& modelView) {
    m_globalOrder = globalOrder;
    m_program = program;
    m_blend = blend;
    m_vertices = std::move(vertices);
    m_modelView = modelView;
}

void TrianglesCommand::execute(Renderer& renderer) const {
    if (!m_program || m_vertices.empty()) return;
    m_program->use();
    m_program->setUniformsForBuiltins(m_modelView);
    applyBlend(m_blend);
    GL::enableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    const auto* base = reinterpret_cast<const unsigned char*>(m_vertices.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(V2F_C4B), base);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V2F_C4B),
                          base + offsetof(V2F_C4B, r));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_vertices.size()));
    renderer.addDrawnBatches(1);
    renderer.addDrawnVertices(static_cast<unsigned int>(m_vertices.size()));
}

bool TrianglesCommand::drawsLike(const RenderCommand& other) const {
    const auto* triangles = dynamic_cast<const TrianglesCommand*>(&other);
    return triangles && m_program == triangles->m_program && m_blend.src == triangles->m_blend.src &&
           m_blend.dst == triangles->m_blend.dst && m_vertices.size() == triangles->m_vertices.size() &&
           std::memcmp(m_vertices.data(), triangles->m_vertices.data(), m_vertices.size() * sizeof(V2F_C4B)) == 0 &&
           std::memcmp(m_modelView.m, triangles->m_modelView.m, sizeof m_modelView.m) == 0;
}

void Renderer::addCommand(const RenderCommand& command) { m_queues[m_groupStack.back()].push_back(command.clone()); }

// The group command is added before the new index goes on the stack; otherwise it would land in
// its own queue and execute itself endlessly. A frame's first group gets index 1.
void Renderer::pushGroup(float globalOrder) {
    const size_t index = m_queues.size();
    m_queues.emplace_back();
    addCommand(GroupCommand(globalOrder, index));
    m_groupStack.push_back(index);
}

// The bottom entry stays, so a popGroup without a pushGroup is ignored and addCommand still finds
// the top queue.
void Renderer::popGroup() {
    if (m_groupStack.size() > 1) m_groupStack.pop_back();
}

// Global order ranks commands only within their own queue: in a group queued at 0, a command at 5
// still runs before a top command at 1.
void Renderer::executeQueue(size_t queueIndex) {
    if (queueIndex >= m_queues.size()) return;
    auto& queue = m_queues[queueIndex];
    std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    });
    if (queueIndex == 0) {
        executeTop();
        return;
    }
    for (size_t i = 0; i < queue.size(); ++i) queue[i]->execute(*this);
}

// Take comparable commands A B C in one frame and A B D in the next: A and B are drawn, the frame
// buffer is copied, then D is drawn. A third frame A B E puts the copy back and draws only E. Had
// it shared just A, A would be drawn and copied anew.
void Renderer::executeTop() {
    auto& queue = m_queues[0];
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // How far this frame begins as the one before did.
    size_t same = 0;
    while (same < queue.size() && same < m_drawn.size() && queue[same]->drawsLike(*m_drawn[same])) ++same;
    // The copy includes the cleared background and covers one viewport, so matching commands alone
    // do not make it valid.
    const bool sameStart = std::memcmp(viewport, m_underlay.viewport, sizeof viewport) == 0 &&
                           std::memcmp(clearColour, m_underlay.clearColour, sizeof clearColour) == 0 &&
                           std::memcmp(m_projection.m, m_underlay.projection.m, sizeof m_projection.m) == 0;
    size_t next = 0;
    if (m_underlay.commands > 0 && sameStart && same >= m_underlay.commands) {
        putUnderlayBack();
        next = m_underlay.commands;
    } else {
        m_underlay.commands = 0;
    }
    // Stored before keepUnderlay, which reads the rectangle to copy from here.
    std::copy(viewport, viewport + 4, m_underlay.viewport);
    std::copy(clearColour, clearColour + 4, m_underlay.clearColour);
    m_underlay.projection = m_projection;
    // The copy has to be taken here, before the first differing command adds its pixels.
    if (same > next) {
        for (; next < same; ++next) queue[next]->execute(*this);
        keepUnderlay(same);
    }
    for (; next < queue.size(); ++next) queue[next]->execute(*this);
    // Callbacks and groups cannot be compared, and may hold on to what they draw: they go.
    size_t comparable = 0;
    while (comparable < queue.size() && queue[comparable]->drawsLike(*queue[comparable])) ++comparable;
    // Cut at the first command that does not match even itself, such as a quad with texture
    // version 0: a shared start could not reach past it.
    queue.resize(comparable);
    m_drawn = std::move(queue);
}

// With m_drawn empty, the next frame shares nothing and is drawn whole; the one after can keep a
// new underlay.
void Renderer::forgetDrawn() {
    m_drawn.clear();
    if (m_underlay.texture) glDeleteTextures(1, &m_underlay.texture);
    m_underlay.texture = 0;
    m_underlay.commands = 0;
}

void Renderer::keepUnderlay(size_t commands) {
    const GLint* viewport = m_underlay.viewport;
    glActiveTexture(GL_TEXTURE0);
    if (!m_underlay.texture) {
        glGenTextures(1, &m_underlay.texture);
        glBindTexture(GL_TEXTURE_2D, m_underlay.texture);
        // OpenGL ES 2 needs clamped edges and no mipmaps for sizes that are not powers of two, as
        // a viewport's may be.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_underlay.texture);
    }
    // A frame buffer without alpha can only be copied without it.
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    // Sized anew with the viewport it copies, texel for pixel.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, alphaBits > 0 ? GL_RGBA : GL_RGB, viewport[0], viewport[1], viewport[2],
                     viewport[3], 0);
    m_underlay.commands = commands;
    m_underlay.setsBlend = false;
    // The last command that sets a blend wins; opaque quads return null and are passed over.
    for (size_t i = 0; i < commands; ++i) {
        if (const BlendFunc* blend = m_queues[0][i]->blendLeft()) {
            m_underlay.setsBlend = true;
            m_underlay.blend = *blend;
        }
    }
}

// Drawn as an opaque quad that passes copiesTexels: in an 800 x 600 viewport at the origin the
// corners land on (0, 0) and (800, 600). The statistics gain one batch and four vertices, nothing
// for the skipped commands.
void Renderer::putUnderlayBack() {
    const float width = static_cast<float>(m_underlay.viewport[2]);
    const float height = static_cast<float>(m_underlay.viewport[3]);
    // Corners in clip space, so the copy covers the viewport whatever the projection.
    const V3F_C4B_T2F quad[4] = {
        {-1, -1, 0, 255, 255, 255, 255, 0, 0},
        {1, -1, 0, 255, 255, 255, 255, 1, 0},
        {-1, 1, 0, 255, 255, 255, 255, 0, 1},
        {1, 1, 0, 255, 255, 255, 255, 1, 1},
    };
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
    QuadCommand copy;
    copy.init(0, m_underlay.texture, program, BlendFunc(), quad, Mat4::identity(), true);
    copy.setPlainTexels(Size(width, height));
    // copiesTexels reads m_projection, so the corners reach the viewport edges only under
    // identity; later commands need the real projection back.
    const Mat4 projection = m_projection;
    m_projection = Mat4::identity();
    copy.execute(*this);
    m_projection = projection;
    // The blending the skipped commands would have left for a drawing callback further on.
    if (m_underlay.setsBlend) applyBlend(m_underlay.blend);
}

void Renderer::render() {
    executeQueue(0);
    clear();
}

// One empty queue and stack entry 0 must remain, or addCommand would have nowhere to put a
// command. m_drawn and the underlay survive for the next frame.
void Renderer::clear() {
    m_queues.clear();
    m_queues.emplace_back();
    m_groupStack.assign(1, 0);
}

}  // namespace engine
