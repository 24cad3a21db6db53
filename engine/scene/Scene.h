#pragma once

#include "engine/scene/Node.h"

namespace engine {

// The root of what the director draws. Its content size is the design size; it
// scales about its centre while its position places its bottom-left corner.
class Scene : public Node {
public:
    static Scene* create();  // autoreleased; null when init() fails
    bool init() override;
    // The director, after drawing the running scene into the frame buffer and before
    // presenting it: the frame as it will be shown can be read back here.
    virtual void onFrameDrawn() {}

protected:
    Scene() = default;
};

}  // namespace engine
