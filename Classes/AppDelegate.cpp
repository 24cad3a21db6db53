/*
 * Brings the engine from process start to its first scene: it fixes the GL attributes, then on
 * launch reuses or makes the view, sets the frame rate and design size, and runs the scene. The
 * launch hook returns false when the view or the scene can't be made.
 */
#include "AppDelegate.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"

namespace {
constexpr float kDesignWidth = 960;
constexpr float kDesignHeight = 540;
}  // namespace

// A rate of zero or less becomes 30, so the interval computed at launch never divides by zero.
AppDelegate::AppDelegate(SceneOptions scene, int framesPerSecond)
    : m_sceneOptions(std::move(scene)), m_nFramesPerSecond(framesPerSecond > 0 ? framesPerSecond : 30) {}

void AppDelegate::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    if (!director->getOpenGLView()) {
        engine::GLView* view = engine::GLView::create("TavoGame");
        if (!view) return false;
        director->setOpenGLView(view);
    }
    engine::log("applicationDidFinishLaunching");
    director->setDisplayStats(false);
    // 1.0 keeps the division in floating point: 30 gives about 0.033 s.
    director->setAnimationInterval(1.0 / m_nFramesPerSecond);
    director->getOpenGLView()->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                                       engine::ResolutionPolicy::NO_BORDER);
    m_scene = HelloWorld::create(m_sceneOptions);
    if (!m_scene) return false;
    director->runWithScene(m_scene);
    return true;
}
