#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HelloWorldScene.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Clock.h"

class AppDelegate;

// How the engine runs, handed to its start and fixed until it stops: nothing else
// switches a mode of the engine, the scene, the video or the sound.
struct EngineStartOptions {
    enum class Pacing {
        // The host's driver: the engine's own GL thread, "tavo-gl", runs the frame loop
        // in real time and the core its own thread.
        RealTime,
        // The film export's driver: the starting thread becomes the GL thread and runs
        // the core's passes (runCorePass) and the frames (stepFrame) itself; each frame
        // advances exactly 1 / framesPerSecond s.
        Lockstep,
    };

    int width = 960;  // surface size in pixels
    int height = 540;
    int framesPerSecond = 30;
    Pacing pacing = Pacing::RealTime;
    // The clock of the frame step, the core's play clock and the decoders' drop rule
    // while the engine runs (borrowed; outlives the engine). Null: the monotonic clock.
    const engine::Clock* clock = nullptr;
    // Where the sound goes: the system's device, or an offline mix at its rate that
    // the driver pulls (the film export).
    engine::AudioOutput audio;
    // The video layer waits for its pictures and its readers lose none (the film export).
    bool videoWaitsForPictures = false;
    // With videoWaitsForPictures: the play time of the first frame the driver keeps. Clips
    // play on before it without a picture being waited for, and one playing at it is
    // sought to where it stands, so a late start costs about what an early one does.
    long long videoPicturesFromMs = 0;
    // FFmpeg reports errors only (a program with output of its own), warnings otherwise.
    bool quietDecoders = false;
    // The items' screenshots are taken and reported to the host (see SceneOptions::screenshots).
    bool screenshots = true;
    // Lockstep: the core's waits. Empty: they return at once, as time moves only
    // with the frames; tests step their clock in them.
    TavoCore::Sleeper coreSleeper;
};

// Starts and stops the engine: a headless GL view, the application's start-up
// hooks, the HelloWorld scene and the frame loop. One per process; the exported
// TavoEngine* functions and the film export use it.
class EngineRunner {
public:
    static EngineRunner& getInstance();

    // Any thread (RealTime) or the thread that will step the frames (Lockstep).
    // Returns 0, or -1 with an ERROR line when the view can't be made, the size is
    // not positive or the engine already runs.
    int start(const EngineStartOptions& options);
    // Any thread (RealTime) or the stepping thread (Lockstep): stops the player and
    // the recording, ends the loop, releases GL on the GL thread and ends the sound.
    // A no-op when stopped.
    void stop();

    // ---- Lockstep, on the stepping thread ----
    // One pass of the core's loop: takes a player message or waits (coreSleeper), executes it.
    void runCorePass();
    // One frame: the hand-overs of other threads, then advanceFrame, drawFrame, endFrame.
    void stepFrame();
    // The frame in its parts, for a driver that leaves out drawing a frame that would
    // look exactly like the one before (the frame buffer keeps it): the hand-overs,
    // scheduler callbacks and actions over one frame step; clear, draw and present;
    // count the frame and drain the autorelease pool.
    void advanceFrame();
    void drawFrame();
    void endFrame();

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
    EngineStartOptions::Pacing m_pacing = EngineStartOptions::Pacing::RealTime;
    std::unique_ptr<engine::ClockInUse> m_clockInUse;  // from start to stop
    std::unique_ptr<AppDelegate> m_app;  // GL thread, between launch and shutDown
    std::thread m_glThread;
};
