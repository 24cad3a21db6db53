#pragma once

#include "engine/actions/ActionManager.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Types.h"
#include "engine/render/Renderer.h"

namespace engine {

class GLView;
class Scene;

// Runs the frames: scheduler, actions, drawing the running scene, presenting,
// draining the autorelease pool. One per process, used on the main (GL) thread.
class Director {
public:
    static Director* getInstance();

    // Retains the view; its context must be current on this thread.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return m_view; }

    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return m_runningScene; }

    // Seconds per frame.
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return m_animationInterval; }
    // Stops and restarts the frame loop; the first frame after a restart has dt 0.
    void stopAnimation() { m_animating = false; }
    void startAnimation();
    bool isAnimating() const { return m_animating; }

    // One frame whose step is the time since the previous one on the clock in use
    // (engine/base/Clock.h); 0 for the first frame after a start.
    void mainLoop();
    // One frame whose step is exactly the animation interval (0 for the first after a
    // start), whatever the clock says: for a driver that steps frames itself, and tests.
    void stepFixedFrame();
    // One frame with an explicit step in seconds: advanceScene, renderScene, endFrame.
    void drawScene(float dt);
    // The three parts of a frame, for a caller that may skip the drawing of a frame
    // that would look exactly like the last one (the frame buffer then keeps it):
    // scheduler callbacks and actions; clear, draw, tell the scene it is drawn
    // (Scene::onFrameDrawn) and present; count the frame and drain the autorelease pool.
    void advanceScene(float dt);
    void renderScene();
    void endFrame();

    void setClearColor(const Color4F& color) { m_clearColor = color; }
    const Color4F& getClearColor() const { return m_clearColor; }
    void setDisplayStats(bool show) { m_displayStats = show; }
    bool isDisplayStats() const { return m_displayStats; }

    // The design size (window size in points), and the part of it that is visible.
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    unsigned long long getTotalFrames() const { return m_totalFrames; }

    Scheduler* getScheduler() { return &m_scheduler; }
    ActionManager* getActionManager() { return &m_actionManager; }
    Renderer* getRenderer() { return &m_renderer; }

    // Sets the projection and viewport of the design space on the view's frame buffer.
    void applyViewProjection();

    // Leaves the scene, drops every action, callback and cached GL object, then
    // the view: what a process does before it lets the GL context go.
    void purge();

private:
    Director() = default;
    // The step of the next frame: `elapsed`, or 0 for the first after a start.
    float nextStep(float elapsed);

    GLView* m_view = nullptr;        // retained
    Scene* m_runningScene = nullptr;  // retained
    Scheduler m_scheduler;
    ActionManager m_actionManager;
    Renderer m_renderer;
    double m_animationInterval = 1.0 / 60;
    bool m_animating = true;
    bool m_nextDeltaTimeZero = true;
    long long m_lastFrameMicros = 0;
    Color4F m_clearColor = Color4F(0, 0, 0, 1);
    bool m_displayStats = false;
    unsigned long long m_totalFrames = 0;
};

}  // namespace engine
