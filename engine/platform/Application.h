#pragma once

#include <atomic>

namespace engine {

// The program's side of start-up. The runner calls initGLContextAttrs() before
// the view exists, then applicationDidFinishLaunching() (which creates the view
// if there is none, sets the design resolution and runs the first scene).
// One application per process; it registers itself on construction.
class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Runs the start-up hooks, then the frame loop at the animation interval on
    // the calling thread (which becomes the GL thread) until stop(). Returns 0,
    // or 1 when launching failed.
    int run();
    // The start-up hooks alone, for a host that steps frames itself; false when
    // launching failed.
    bool startUp();
    // One frame of the loop (nothing while the loop is stopped for the background).
    void stepFrame();
    // Ends run() after the current frame; safe from any thread.
    void stop() { m_stopRequested = true; }

    // Stop and restart drawing (the host went to the background and came back).
    void enterBackground();
    void enterForeground();

private:
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace engine
