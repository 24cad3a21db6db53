/*
 * Makes autoreleased scenes and has init() fit each one through coverDesignSize().
 */
#include "engine/scene/Scene.h"

#include "engine/base/RefMap.h"

namespace engine {

Scene* Scene::create() {
    auto* scene = new Scene();
    return autoreleaseIfInitialized(scene, scene->init());
}

bool Scene::init() {
    coverDesignSize();
    return true;
}

}  // namespace engine
