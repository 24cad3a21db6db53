#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PlayMsg.h"
#include "model/BaseNode.h"

class ScenarioDataSource;
class SetDataSourceMsg;
class SeekMsg;
namespace engine {
class Layer;
}

// Owns the parsed scenario and the play clock. Its core thread executes the
// controller's player messages and, while playing, posts an ActionMsg for each
// item whose span the clock enters or leaves; the scene applies them on the main
// thread. Play time t = now - m_nBaseTime - m_nTotalPauseTime (ms); it stays 0
// after a document is parsed until the first play step starts the clock.
class TavoCore {
public:
    using NodeList = std::vector<std::shared_ptr<BaseNode>>;
    using AudioMap = std::map<int, std::shared_ptr<BaseNode>>;
    // Waits about `ms` on the core thread; returns early when the core shuts down.
    using Sleeper = std::function<void(int ms)>;

    // sleeper: tests pass one that steps a substituted clock instead of waiting.
    explicit TavoCore(Sleeper sleeper = nullptr);
    // Stops and joins the core thread.
    ~TavoCore();
    TavoCore(const TavoCore&) = delete;
    TavoCore& operator=(const TavoCore&) = delete;

    // Main thread, once: prepares the core and starts the core thread.
    // The layers are borrowed from the scene, which outlives the core.
    void start(engine::Layer* pictureLayer, engine::Layer* textLayer, engine::Layer* videoLayer);
    // Main thread, once, instead of start: prepares the core without a thread, so
    // the caller drives the loop with runLoopIteration (tests).
    void prepare(engine::Layer* pictureLayer, engine::Layer* textLayer, engine::Layer* videoLayer);
    // One pass of the core loop: take a message (or wait for one), execute it.
    void runLoopIteration();

    // Main thread.
    std::shared_ptr<ActionMsg> getAction();
    NodeList getNodeArray();
    AudioMap getAudioMap();
    void setSpritesStoped(bool stopped);
    bool isSpriteStoped() const { return m_bSprtesStoped.load(); }
    bool isUseCameraAsBackgound() const { return m_bUseCamera.load(); }
    // Reports the play time to the controller while playing; while paused, stores the time the
    // pause holds (a seek's target) for the host to poll.
    void setCurrentPlayTime();

    // Any thread.
    int getState() const { return m_state.load(); }
    long long getDuration() const { return m_nDuration.load(); }
    long long getPlayTime() const;

    // The film's length: the end of the last item in the list that is not a camera move.
    static long long durationOf(const NodeList& items);

private:
    void run();
    // Quits and joins the core thread; a no-op when none runs.
    void stopThread();
    void sleepMs(int ms);
    void startParsing(const std::shared_ptr<PlayMsg>& msg);
    void playerInited(const SetDataSourceMsg& msg);
    void calculateDuration();
    void playerStart();
    void playerPause();
    void playerResume();
    void playerStop();
    void playerSeek(const SeekMsg& msg);
    void seekBackgroundMusic(long long targetMs);
    void checkPlaySprite(long long t);
    void checkPlayAudio(long long t);
    std::shared_ptr<BaseNode> findNodeById(int id);
    // Core thread: the collections without a copy. The core thread is their only writer (under
    // m_dataLock, which keeps the main thread's copies out), so its own reads need no lock.
    const NodeList& coreItems() const;
    const AudioMap& coreAudios() const;
    void setCurrentPlayId(int id);
    void post(std::shared_ptr<BaseNode> node, SpriteActionType action);
    static long long nowMs();
    static constexpr long long kNoPausedTime = LLONG_MIN;

    std::shared_ptr<ActionMsgQueue> m_pActionQueue;
    std::shared_ptr<ScenarioDataSource> m_pDataSource;
    // Guards the data source's collections: rebuilt by the core thread, copied by the main thread.
    std::mutex m_dataLock;

    std::atomic<bool> m_bUseCamera{false};
    std::atomic<int> m_state{_IDLE};
    std::atomic<long long> m_nBaseTime{0};
    std::atomic<long long> m_nPauseTime{0};
    std::atomic<long long> m_nTotalPauseTime{0};
    std::atomic<long long> m_nDuration{0};
    // The controller's number of the document last taken: a finish and the time reports name it.
    std::atomic<unsigned long long> m_nDocumentNumber{0};
    // The play time a pause holds; kNoPausedTime from taking any message until the pause step has run.
    std::atomic<long long> m_nPausedPlayTime;
    // False from parsing until the first play step (or seek) puts play time 0 at "now".
    std::atomic<bool> m_bClockStarted{false};
    std::atomic<bool> m_bSprtesStoped{true};

    Sleeper m_sleeper;
    std::atomic<bool> m_bQuit{false};
    std::mutex m_quitMutex;
    std::condition_variable m_quitSignal;
    std::thread m_thread;
};
