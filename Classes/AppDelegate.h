#pragma once

#include "HelloWorldScene.h"
#include "engine/platform/Application.h"

// The application on the engine: GL surface attributes, the "TavoGame" view at the
// 960 x 540 design size, 30 frames per second unless told otherwise, and the HelloWorld scene. Its hooks
// run on the GL thread; the engine's background hooks stop and restart the frame
// loop while the core thread and its clock run on.
class AppDelegate : public engine::Application {
public:
    // scene: how the scene runs (its core on a real thread with real waits by default);
    // framesPerSecond: the frame loop's rate.
    explicit AppDelegate(SceneOptions scene = SceneOptions(), int framesPerSecond = 30);

    // Red, green, blue, alpha, depth, stencil bits.
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;

    // The running scene; null before launch or when it couldn't be made.
    HelloWorld* getScene() const { return m_scene; }

private:
    SceneOptions m_sceneOptions;
    int m_nFramesPerSecond;
    HelloWorld* m_scene = nullptr;  // the director retains it
};
