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
    std::vector<std::vector<std::unique_ptr<RenderCommand>>> m_queues{1};
    std::vector<size_t> m_groupStack{0};
    Mat4 m_projection;
    unsigned int m_drawnBatches = 0;
    unsigned int m_drawnVertices = 0;
};

}  // namespace engine
