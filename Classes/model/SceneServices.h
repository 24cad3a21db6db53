#pragma once

#include <string>

namespace engine {
class Layer;
}

// What the scene offers the timeline items that live on its layers. Items find it
// as the parent of their layer (dynamic_cast of m_stageLayer->getParent()), so
// they never include the scene itself. Main thread only.
class SceneServices {
public:
    virtual ~SceneServices() = default;

    // Saves a 760 x 428 picture of the whole scene as dir + name after `delay`
    // seconds and reports dir + name to the host.
    virtual void delayImageCapture(float delay, std::string dir, std::string name) = 0;
    // Brings the background music back up after a voice line: the scene's
    // fadeVoice step every 0.2 s, repeated 10 times after the first, no delay.
    virtual void scheduleVoiceFade() = 0;
    // The picture layer, which camera items move and scale.
    virtual engine::Layer* getScaleLayer() = 0;
};
