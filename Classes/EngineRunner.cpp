/*
 * Takes the engine through its start, frames and stop under one of two pacings. With RealTime,
 * start spawns a GL thread that launches the application and loops over frames until stop raises a
 * flag, wakes it and joins it; with Lockstep, the calling thread launches and then steps core
 * passes and frames itself. Other threads reach the GL thread through a task queue that is emptied
 * before a frame advances. One mutex is held for the whole of start and stop; the other, taken
 * inside it, guards the queue and the stop flag.
 */
#include "EngineRunner.h"

#include <chrono>
#include <cstdlib>

#include "AppDelegate.h"
#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"
#include "engine/base/Director.h"
#include "engine/base/NamedThread.h"
#include "engine/base/Ref.h"
#include "engine/platform/AndroidLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

namespace {
constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 30);
}  // namespace

EngineRunner& EngineRunner::getInstance() {
    // Never destroyed: the exit handler below may still stop the engine during exit.
    static auto* runner = new EngineRunner();
    return *runner;
}

// Waits while a start or stop is in progress, since both hold this mutex throughout. A task on the
// GL thread must not call it: stop joins that thread with the mutex held.
bool EngineRunner::isRunning() const {
    std::lock_guard<std::mutex> lock(m_lifecycleMutex);
    return m_running;
}

bool EngineRunner::launch(const EngineStartOptions& options) {
    engine::androidLogWrite(engine::LOG_PRIORITY_DEBUG, "main", "application init");
    SceneOptions scene;
    scene.coreDrivenByCaller = options.pacing == EngineStartOptions::Pacing::Lockstep;
    // Lockstep time moves only with the frames: the core's waits return at once.
    if (scene.coreDrivenByCaller) scene.sleeper = options.coreSleeper ? options.coreSleeper : [](int) {};
    scene.videoWaitsForPictures = options.videoWaitsForPictures;
    scene.videoPicturesFromMs = options.videoPicturesFromMs;
    scene.quietDecoders = options.quietDecoders;
    scene.screenshots = options.screenshots;
    m_app = std::make_unique<AppDelegate>(std::move(scene), options.framesPerSecond);
    // Set before start-up, because the launch hook creates the view by name alone and passes no
    // size.
    engine::GLView::setDefaultFrameSize(engine::Size(options.width, options.height));
    if (m_app->startUp()) return true;
    LOGE("can't start the engine on a %d x %d GL view", options.width, options.height);
    // Cleans up on the thread that launched, so start has just the sound and the clock left to
    // undo.
    shutDown();
    return false;
}

// Tasks still queued are dropped, not run. The caller must not hold m_mutex, which is taken here
// and is not recursive.
void EngineRunner::shutDown() {
    engine::Director::getInstance()->purge();
    m_app.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.clear();
}

// An engine still running when the process exits is stopped before the singletons its
// shut-down uses are destroyed: they exist before the handler is registered.
void EngineRunner::installExitHandler() {
    // The static's initialiser runs once per process, so starting again after a stop registers no
    // second handler.
    static const bool installed = [] {
        engine::AutoreleasePool::getInstance();
        engine::TextureCache::getInstance();
        engine::SpriteFrameCache::getInstance();
        engine::GLProgramCache::getInstance();
        engine::FileUtils::getInstance();
        std::atexit([] { EngineRunner::getInstance().stop(); });
        return true;
    }();
    (void)installed;
}

// m_running is set last, after a successful launch. A failed launch ends the sound and releases
// the clock, so start can be tried again.
int EngineRunner::start(const EngineStartOptions& options) {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    if (m_running) {
        LOGE("engine already running");
        return -1;
    }
    if (options.width <= 0 || options.height <= 0) {
        LOGE("engine surface %d x %d refused", options.width, options.height);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A RealTime stop leaves this flag true; uncleared, the next loop would end before its
        // first frame.
        m_stopRequested = false;
        m_tasks.clear();
    }
    m_clockInUse = std::make_unique<engine::ClockInUse>(options.clock ? *options.clock
                                                                       : engine::MonotonicClock::instance());
    m_pacing = options.pacing;
    // Before anything is parsed: voice items preload their sound when they are built.
    engine::SimpleAudioEngine::open(options.audio);

    bool launched = false;
    if (options.pacing == EngineStartOptions::Pacing::Lockstep) {
        launched = launch(options);
    } else {
        std::mutex resultMutex;
        std::condition_variable resultSignal;
        bool reported = false;
        m_glThread = engine::startNamedThread("gl", [&, options] {
            // Kept in a local: once the lock below is released, start may return, and launched
            // goes with its stack.
            const bool ok = launch(options);
            {
                // Notified under the lock: the waiter's stack, which holds both, lives until it is released.
                std::lock_guard<std::mutex> lock(resultMutex);
                launched = ok;
                reported = true;
                resultSignal.notify_all();
            }
            if (ok) loop();
        });
        // The GL thread always reports, whatever launching does.
        std::unique_lock<std::mutex> lock(resultMutex);
        // The flag covers a report made before the wait begins, as well as a spurious wake-up.
        resultSignal.wait(lock, [&] { return reported; });
        lock.unlock();
        // After a failed launch the thread ends without entering loop. It still has to be joined:
        // assigning a new thread to a joinable one terminates the process.
        if (!launched) m_glThread.join();
    }
    if (!launched) {
        engine::SimpleAudioEngine::end();
        m_clockInUse.reset();
        return -1;
    }
    installExitHandler();
    m_running = true;
    return 0;
}

// The lock is held to test the flag and to wait, but not during the frame, so other threads, and
// the tasks themselves, can queue work meanwhile.
void EngineRunner::loop() {
    auto nextFrame = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopRequested) {
        lock.unlock();
        runPendingTasks();
        if (auto* app = m_app.get()) app->stepFrame();
        lock.lock();
        // Deadlines are spaced from each other, not from the end of the work, so short frames
        // cause no drift. A frame begun at 0 ms that takes 10 ms is followed by one at about 33
        // ms; if it takes 50 ms, the next starts at once and the deadline after that is about 83
        // ms.
        nextFrame += kFrameInterval;
        const auto now = std::chrono::steady_clock::now();
        // A frame that ran long is not made up for with a burst of frames.
        if (nextFrame < now) nextFrame = now;
        // Only a stop ends this wait early. A newly queued task wakes the thread too, but the
        // predicate sends it back to sleep until the frame is due.
        m_wake.wait_until(lock, nextFrame, [this] { return m_stopRequested; });
    }
    lock.unlock();
    shutDown();
}

void EngineRunner::runCorePass() {
    if (HelloWorld* scene = getScene()) scene->getCore()->runLoopIteration();
}

void EngineRunner::stepFrame() {
    if (!m_app) return;
    // Emptied even while the director is not animating; otherwise a queued enterForeground could
    // never restart the frames.
    runPendingTasks();
    engine::Director* director = engine::Director::getInstance();
    if (director->isAnimating()) director->drawScene(static_cast<float>(director->getAnimationInterval()));
}

void EngineRunner::advanceFrame() {
    if (!m_app) return;
    runPendingTasks();
    engine::Director* director = engine::Director::getInstance();
    director->advanceScene(static_cast<float>(director->getAnimationInterval()));
}

void EngineRunner::drawFrame() {
    if (m_app) engine::Director::getInstance()->renderScene();
}

void EngineRunner::endFrame() {
    if (m_app) engine::Director::getInstance()->endFrame();
}

// The player and the recording are stopped first, while the scene and the GL thread still exist.
// With RealTime this must not run on the GL thread, which cannot join itself.
void EngineRunner::stop() {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    if (!m_running) return;
    const int state = StagePlayerController::getInstance()->getPlayerState();
    if (state != _IDLE && state != _STOP) TavoStop();
    // The scaler is sized for this engine's frame buffer, which goes with it.
    TavoStopRecord();
    if (m_pacing == EngineStartOptions::Pacing::RealTime) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex so that the loop can't miss the wake-up between testing the flag
            // and starting to wait.
            m_stopRequested = true;
        }
        m_wake.notify_all();
        if (m_glThread.joinable()) m_glThread.join();
    } else {
        shutDown();
    }
    // Nothing plays any more: the items went with the scene.
    engine::SimpleAudioEngine::end();
    m_clockInUse.reset();
    m_running = false;
}

void EngineRunner::runOnGLThread(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

// The queue is swapped out and run unlocked, in the order of queueing. A task may therefore queue
// another without deadlock; that one runs at the next call.
void EngineRunner::runPendingTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) task();
}

void EngineRunner::enterBackground() {
    // m_app belongs to the GL thread, so it is tested inside the task and not by the caller.
    runOnGLThread([this] {
        if (m_app) m_app->enterBackground();
    });
}

void EngineRunner::enterForeground() {
    runOnGLThread([this] {
        if (m_app) m_app->enterForeground();
    });
}

HelloWorld* EngineRunner::getScene() const { return m_app ? m_app->getScene() : nullptr; }
