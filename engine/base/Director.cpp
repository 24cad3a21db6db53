/*
 * Runs a frame in three steps: advance callbacks and actions, draw the running scene, then count
 * the frame and drain the pool. mainLoop() takes its step from the clock and stepFixedFrame() from
 * the animation interval; both pass it through nextStep(), which makes the first one after a start
 * 0. Without a view a frame still advances and counts, but draws nothing.
 */
#include "engine/base/Director.h"

#include <GLES2/gl2.h>

#include "engine/base/Clock.h"
#include "engine/base/Ref.h"
#include "engine/platform/GLView.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach it.
    static Director* instance = new Director();
    return instance;
}

void Director::setOpenGLView(GLView* view) {
    if (view == m_view) return;
    if (view) view->retain();
    if (m_view) m_view->release();
    m_view = view;
    if (m_view) applyViewProjection();
}

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

void Director::replaceScene(Scene* scene) {
    if (scene == m_runningScene) return;
    // Retained before the old scene goes, whose exit or release may drop the last other reference
    // to the new one. The pointer has moved by the time onExit() runs, so code asking for the
    // running scene there gets the new one.
    if (scene) scene->retain();
    Scene* old = m_runningScene;
    m_runningScene = scene;
    if (old) {
        old->onExit();
        old->release();
    }
    if (scene) scene->onEnter();
}

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0) m_animationInterval = seconds;
}

void Director::startAnimation() {
    m_animating = true;
    m_nextDeltaTimeZero = true;
}

Size Director::getWinSize() const { return m_view ? m_view->getDesignResolutionSize() : Size(); }

Size Director::getVisibleSize() const { return m_view ? m_view->getVisibleSize() : Size(); }

Vec2 Director::getVisibleOrigin() const { return m_view ? m_view->getVisibleOrigin() : Vec2(); }

float Director::nextStep(float elapsed) {
    if (!m_nextDeltaTimeZero) return elapsed;
    m_nextDeltaTimeZero = false;
    return 0;
}

void Director::mainLoop() {
    const long long now = clockMicros();
    // Subtracted as whole microseconds, because a float can't hold a long uptime that finely; a
    // difference of 20,000 becomes 0.02.
    const float elapsed = static_cast<float>((now - m_lastFrameMicros) / 1e6);
    m_lastFrameMicros = now;
    // Putting another clock in use can leave now behind the last reading; the step is then 0, not
    // negative.
    drawScene(nextStep(elapsed < 0 ? 0 : elapsed));
}

void Director::stepFixedFrame() { drawScene(nextStep(static_cast<float>(m_animationInterval))); }

void Director::applyViewProjection() {
    if (!m_view) return;
    m_view->bindFrameBuffer();
    const Size design = m_view->getDesignResolutionSize();
    m_renderer.setProjection(Mat4::orthographic(0, design.width, 0, design.height));
}

void Director::drawScene(float dt) {
    advanceScene(dt);
    renderScene();
    endFrame();
}

void Director::advanceScene(float dt) {
    m_renderer.resetDrawStatistics();
    m_scheduler.update(dt);
    m_actionManager.update(dt);
}

void Director::renderScene() {
    if (m_view) {
        m_view->makeCurrent();
        applyViewProjection();
        glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (m_runningScene) m_runningScene->visit(&m_renderer, Mat4::identity(), 0);
        m_renderer.render();
        if (m_runningScene) m_runningScene->onFrameDrawn();
        m_view->present();
    }
}

void Director::endFrame() {
    ++m_totalFrames;
    AutoreleasePool::getInstance().clear();
}

void Director::purge() {
    // The scene exits first, while scheduler, actions and view are still there. The context is
    // made current before the caches drop their GL objects, so the view is released only after
    // them.
    replaceScene(nullptr);
    m_actionManager.removeAllActions();
    m_scheduler.unscheduleAll();
    m_renderer.clear();
    AutoreleasePool::getInstance().clear();
    if (m_view) m_view->makeCurrent();
    m_renderer.forgetDrawn();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    GLProgramCache::getInstance()->removeAllGLPrograms();
    setOpenGLView(nullptr);
    AutoreleasePool::getInstance().clear();
    m_nextDeltaTimeZero = true;
    m_animating = true;
}

}  // namespace engine
