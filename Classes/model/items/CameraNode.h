#pragma once

#include "model/BaseNode.h"

// A camera cut: when it starts, the scene's picture layer moves to the item's
// position and takes its scale at once, and keeps them until the next camera item.
// The item itself never counts as playing. Main thread.
class CameraNode : public BaseNode {
public:
    CameraNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
               const std::string& source);

    // A document without "scale" gives 0, which hides everything on the layer.
    void setParams(int moveToX, int moveToY, float scale);
    void startPlay() override;

private:
    int m_nMoveToX = 0;
    int m_nMoveToY = 0;
    float m_fScale = 0;
};
