#pragma once

#include "model/GraphNode.h"

// An animated GIF on the picture layer, its bottom-left corner at the item's
// position. The GIF sprite advances its own frames; the base stop, pause and
// resume remove, freeze and restart it. Main thread.
class GifNode : public GraphNode {
public:
    GifNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
            const std::string& source);
    ~GifNode() override;

    void setParams(int x, int y);
    void startPlay() override;  // returns at once when already on the scene
};
