#pragma once

#include "engine/scene/Node.h"

namespace engine {

// The root of what the director draws. Its content size is the design size; it
// scales about its centre while its position places its bottom-left corner.
class Scene : public Node {
public:
    static Scene* create();  // autoreleased; null when init() fails
    bool init() override;

protected:
    Scene() = default;
};

}  // namespace engine
