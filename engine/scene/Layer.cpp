#include "Layer.h"

namespace engine {

Layer* Layer::create() {
    auto* layer = new Layer();
    layer->autorelease();
    return layer;
}

}  // namespace engine
