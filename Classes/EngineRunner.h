#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HelloWorldScene.h"
#include "common/TavoUtils.h"

class AppDelegate;

// How the engine is started inside the library.
struct EngineStartOptions {
    enum class Frames {
        // The engine's own GL thread, "tavo-gl", runs the frame loop at 30 fps on the real clock.
        OwnThread,
        // The starting thread becomes the GL thread and calls stepFrame() for every
        // frame; each frame advances exactly 1/30 s (offline rendering, tests).
        SteppedByCaller,
    };

    int width = 960;   // surface size in pixels
    int height = 540;
    Frames frames = Frames::OwnThread;
    // How the scene runs its core: a sleeper for its waits, or no core thread at all.
    SceneCoreOptions core;
    // Substitutes the system clock (frame loop, core, decoders) while the engine
    // runs; null keeps the current one. stop() restores the wall clock.
    TimeSource clock = nullptr;
};

// Starts and stops the engine: a headless GL view, the application's start-up
// hooks, the HelloWorld scene and the frame loop. One per process; the exported
// TavoEngine* functions and the film export use it.
class EngineRunner {
public:
    static EngineRunner& getInstance();

    // Any thread (OwnThread) or the thread that will step the frames (SteppedByCaller).
    // Returns 0, or -1 with an ERROR line when the view can't be made, the size is
    // not positive or the engine already runs.
    int start(const EngineStartOptions& options);
    // Any thread (OwnThread) or the stepping thread (SteppedByCaller): stops the
    // player and the recording, ends the loop and releases GL on the GL thread.
    // A no-op when stopped.
    void stop();
    // SteppedByCaller, on the stepping thread: runs the hand-overs of other threads,
    // then one frame (scheduler with dt = 1/30 s, actions, draw, present).
    void stepFrame();
    // Any thread; carried out on the GL thread before its next frame (also while
    // the engine is in the background).
    void enterBackground();
    void enterForeground();
    void runOnGLThread(std::function<void()> task);

    bool isRunning() const;
    // GL thread: the running scene, null when stopped. Borrowed.
    HelloWorld* getScene() const;

private:
    EngineRunner() = default;
    static void installExitHandler();
    bool launch(const EngineStartOptions& options);  // GL thread
    void loop();                                      // tavo-gl
    void shutDown();                                  // GL thread
    void runPendingTasks();  // GL thread

    mutable std::mutex m_lifecycleMutex;  // serialises start and stop; outer to m_mutex
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::function<void()>> m_tasks;  // guarded by m_mutex
    bool m_stopRequested = false;                // guarded by m_mutex
    bool m_running = false;                      // guarded by m_lifecycleMutex
    EngineStartOptions::Frames m_frames = EngineStartOptions::Frames::OwnThread;
    bool m_clockSubstituted = false;
    std::unique_ptr<AppDelegate> m_app;  // GL thread, between launch and shutDown
    std::thread m_glThread;
};
