#pragma once

#include "HelloWorldScene.h"
#include "engine/platform/Application.h"

// The application on the engine: GL surface attributes, the "TavoGame" view at the
// 960 x 540 design size, 30 frames per second, and the HelloWorld scene. Its hooks
// run on the GL thread; the engine's background hooks stop and restart the frame
// loop while the core thread and its clock run on.
class AppDelegate : public engine::Application {
public:
    // core: how the scene runs its core (a real thread and real waits by default).
    explicit AppDelegate(SceneCoreOptions core = SceneCoreOptions());

    // Red, green, blue, alpha, depth, stencil bits.
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;

    // The running scene; null before launch or when it couldn't be made.
    HelloWorld* getScene() const { return m_scene; }

private:
    SceneCoreOptions m_coreOptions;
    HelloWorld* m_scene = nullptr;  // the director retains it
};
