#pragma once

#include "engine/scene/Node.h"

namespace engine {

// A full-screen container: its content size is the design size and its position
// places its bottom-left corner.
class Layer : public Node {
public:
    static Layer* create();  // autoreleased

protected:
    Layer() = default;
};

}  // namespace engine
