#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/render/GLProgram.h"

namespace engine {

const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

namespace {

class GroupCommand : public RenderCommand {
public:
    GroupCommand(float globalOrder, size_t queueIndex) : m_queueIndex(queueIndex) { m_globalOrder = globalOrder; }
    std::unique_ptr<RenderCommand> clone() const override { return std::make_unique<GroupCommand>(*this); }
    void execute(Renderer& renderer) const override { renderer.executeQueue(m_queueIndex); }

private:
    size_t m_queueIndex;
};

void applyBlend(const BlendFunc& blend) {
    glEnable(GL_BLEND);
    // Alpha accumulates as coverage so a transparent clear colour stays meaningful.
    glBlendFuncSeparate(blend.src, blend.dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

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

void QuadCommand::execute(Renderer& renderer) const {
    if (!m_program) return;
    m_program->use();
    m_program->setUniformsForBuiltins(m_modelView);
    if (m_opaque)
        glDisable(GL_BLEND);
    else
        applyBlend(m_blend);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    GL::enableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    const auto* base = reinterpret_cast<const unsigned char*>(m_quad);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F), base);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, r));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, u));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Drawing callbacks further on expect the blending every other command leaves on.
    if (m_opaque) glEnable(GL_BLEND);
    renderer.addDrawnBatches(1);
    renderer.addDrawnVertices(4);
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

void Renderer::addCommand(const RenderCommand& command) { m_queues[m_groupStack.back()].push_back(command.clone()); }

void Renderer::pushGroup(float globalOrder) {
    const size_t index = m_queues.size();
    m_queues.emplace_back();
    addCommand(GroupCommand(globalOrder, index));
    m_groupStack.push_back(index);
}

void Renderer::popGroup() {
    if (m_groupStack.size() > 1) m_groupStack.pop_back();
}

void Renderer::executeQueue(size_t queueIndex) {
    if (queueIndex >= m_queues.size()) return;
    auto& queue = m_queues[queueIndex];
    std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    });
    for (size_t i = 0; i < queue.size(); ++i) queue[i]->execute(*this);
}

void Renderer::render() {
    executeQueue(0);
    clear();
}

void Renderer::clear() {
    m_queues.clear();
    m_queues.emplace_back();
    m_groupStack.assign(1, 0);
}

}  // namespace engine
