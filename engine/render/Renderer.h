#pragma once

#include <memory>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/render/RenderCommand.h"

namespace engine {

// Collects the commands of a frame and executes them on the GL thread. Each
// queue is ordered by global z, then by the order the commands arrived. A group
// (render-texture drawing) is a nested queue executed where it was opened.
class Renderer {
public:
    void addCommand(const RenderCommand& command);
    // Commands added until popGroup() go to a new nested queue, itself queued
    // in the current one at globalOrder.
    void pushGroup(float globalOrder);
    void popGroup();

    // Executes everything queued so far, then empties the queues.
    void render();
    void clear();
    // Drops what is kept of the frames before, the underlay's texture with it, while the GL
    // context they were drawn in is current (before it goes).
    void forgetDrawn();

    const Mat4& getProjection() const { return m_projection; }
    void setProjection(const Mat4& projection) { m_projection = projection; }

    // Draw statistics of the current frame (the director resets them as a frame starts).
    void addDrawnBatches(unsigned int batches) { m_drawnBatches += batches; }
    void addDrawnVertices(unsigned int vertices) { m_drawnVertices += vertices; }
    unsigned int getDrawnBatches() const { return m_drawnBatches; }
    unsigned int getDrawnVertices() const { return m_drawnVertices; }
    void resetDrawStatistics() { m_drawnBatches = m_drawnVertices = 0; }

    void executeQueue(size_t queueIndex);

private:
    // The frame buffer as the leading commands of a frame left it, kept while the frames after
    // begin with the same commands (a still background under a zoom, a mask, moving labels): it
    // is put back with one texel copy instead of drawing them again, the same pixels.
    struct Underlay {
        GLuint texture = 0;  // owned, deleted by forgetDrawn
        size_t commands = 0;  // how many leading commands of `drawn` it holds; 0: none
        GLint viewport[4] = {};
        GLfloat clearColour[4] = {};
        Mat4 projection;
        bool setsBlend = false;  // the leading commands leave `blend` set
        BlendFunc blend;
    };
    // The top queue, sorted: from the kept underlay where it still holds, keeping a new one
    // where this frame begins as the one before did.
    void executeTop();
    void keepUnderlay(size_t commands);
    void putUnderlayBack();

    std::vector<std::vector<std::unique_ptr<RenderCommand>>> m_queues{1};
    // The frame before's leading top commands that can be compared (drawsLike).
    std::vector<std::unique_ptr<RenderCommand>> m_drawn;
    Underlay m_underlay;
    std::vector<size_t> m_groupStack{0};
    Mat4 m_projection;
    unsigned int m_drawnBatches = 0;
    unsigned int m_drawnVertices = 0;
};

}  // namespace engine
