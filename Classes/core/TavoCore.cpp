/*
 * Runs the loop that plays a story. Each pass of runLoopIteration takes one player message, or
 * none, and performs the step for the resulting state; while playing, passes without a message
 * still compare the clock with the items' spans. Steps do not draw: they post actions that the
 * main thread collects with getAction, though sound and video are in places stopped directly.
 * prepare creates the queue and data source the steps rely on, and start calls it before launching
 * the thread. The clock is a base time plus a pause total, which parsing resets and a seek moves.
 */
#include "TavoCore.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "StagePlayerController.h"
#include "common/TavoLog.h"
#include "common/TavoUtils.h"
#include "engine/base/Clock.h"
#include "engine/base/NamedThread.h"
#include "model/NodeFactory.h"
#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"

namespace {

constexpr int kIdlePollMs = 100;
constexpr int kPlayPollMs = 30;
constexpr int kStoppedWaitTries = 10;
constexpr int kStoppedWaitMs = 100;
// The end is declared this much before the nominal duration.
constexpr long long kFinishMarginMs = 50;
// Roughly makes up for the margin: with a duration of 10000 the end is declared at 9950 and
// reported near 10000.
constexpr int kFinishDelayMs = 50;
// Ids 1 and 2 are the title card and the credits; the host never hears of ids up to 4.
constexpr int kLastReservedId = 4;

// Core threads still running when the process exits are stopped before the
// singletons they use are destroyed: the handler is registered after those exist.
struct RunningCores {
    std::mutex mutex;
    std::set<TavoCore*> cores;
};

RunningCores& runningCores() {
    static auto* cores = new RunningCores();  // never destroyed: cores may deregister during exit
    return *cores;
}

// Times from the host and the clock may be anything a long long holds; sums and
// differences of them stop at the ends of the range instead of wrapping.
long long saturatingAdd(long long a, long long b) {
    long long sum;
    // Addition can overflow only when both signs agree, so the sign of b tells which end was
    // passed: LLONG_MAX plus 1 gives LLONG_MAX.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? LLONG_MAX : LLONG_MIN;
    return sum;
}

long long saturatingSub(long long a, long long b) {
    long long difference;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? LLONG_MAX : LLONG_MIN;
    return difference;
}

}  // namespace

TavoCore::TavoCore(Sleeper sleeper) : m_nPausedPlayTime(kNoPausedTime), m_sleeper(std::move(sleeper)) {}

TavoCore::~TavoCore() {
    {
        // Deregistered first, so the exit handler, which holds the same mutex while stopping
        // cores, cannot reach an object that is being destroyed.
        std::lock_guard<std::mutex> lock(runningCores().mutex);
        runningCores().cores.erase(this);
    }
    stopThread();
}

void TavoCore::stopThread() {
    {
        // Setting the flag under the mutex keeps sleepMs from missing the signal between its check
        // of the flag and its wait.
        std::lock_guard<std::mutex> lock(m_quitMutex);
        m_bQuit = true;
    }
    m_quitSignal.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void TavoCore::prepare(engine::Layer* pictureLayer, engine::Layer* textLayer, engine::Layer* videoLayer) {
    m_nTotalPauseTime = 0;
    m_nPauseTime = 0;
    m_nBaseTime = 0;
    m_pActionQueue = std::make_shared<ActionMsgQueue>();
    m_pDataSource = std::make_shared<ScenarioDataSource>(pictureLayer, textLayer, videoLayer);
    // Nothing has been put on stage yet, so the first document need not wait in startParsing.
    m_bSprtesStoped = true;
    LOGD("m_bSprtesStoped = true;");
    m_state = _IDLE;
}

void TavoCore::start(engine::Layer* pictureLayer, engine::Layer* textLayer, engine::Layer* videoLayer) {
    prepare(pictureLayer, textLayer, videoLayer);
    static const bool exitHandlerInstalled = [] {
        std::atexit([] {
            std::lock_guard<std::mutex> lock(runningCores().mutex);
            for (TavoCore* core : runningCores().cores) core->stopThread();
        });
        return true;
    }();
    (void)exitHandlerInstalled;
    {
        std::lock_guard<std::mutex> lock(runningCores().mutex);
        runningCores().cores.insert(this);
    }
    m_thread = engine::startNamedThread("core", [this] { run(); });
}

void TavoCore::run() {
    LOGD("core thread run");
    m_state = _IDLE;
    while (!m_bQuit) runLoopIteration();
}

void TavoCore::sleepMs(int ms) {
    if (m_sleeper) {
        m_sleeper(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(m_quitMutex);
    m_quitSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bQuit.load(); });
}

long long TavoCore::nowMs() { return engine::clockMicros() / 1000; }

void TavoCore::runLoopIteration() {
    std::shared_ptr<PlayMsg> msg = StagePlayerController::getInstance()->getPlayMsg();
    if (!msg) {
        if (m_state != _PLAY) {
            sleepMs(kIdlePollMs);
            return;
        }
        // Falls through to the _PLAY case with msg null, which is how playback advances between
        // messages.
        sleepMs(kPlayPollMs);
        if (m_bQuit) return;
    } else {
        // Cleared before the state changes. In the other order the main thread could see the new
        // _PAUSE together with the time of an earlier pause.
        m_nPausedPlayTime = kNoPausedTime;
        m_state = msg->m_state;
    }

    switch (m_state.load()) {
        case _INITED:
            startParsing(msg);
            break;
        case _PLAY:
            if (msg) {
                m_bUseCamera = msg->m_bUseCamera;
                LOGI("use camerae:%d", msg->m_bUseCamera ? 1 : 0);
            }
            playerStart();
            break;
        case _PAUSE:
            playerPause();
            break;
        case _RESUME:
            playerResume();
            break;
        case _SEEK:
            if (auto seek = std::dynamic_pointer_cast<SeekMsg>(msg)) playerSeek(*seek);
            else LOGE("seek message without a target");
            break;
        case _STOP:
            m_bUseCamera = false;
            playerStop();
            break;
        default:  // _IDLE, _FINISH
            break;
    }
}

void TavoCore::startParsing(const std::shared_ptr<PlayMsg>& msg) {
    auto source = std::dynamic_pointer_cast<SetDataSourceMsg>(msg);
    if (!source) {
        LOGE("data source message without a document");
        return;
    }
    // From now on what plays is what the host's play refers to, even when this document is dropped.
    m_nDocumentNumber = source->m_nNumber;
    // The flag drops once the new items exist: from then on they count as unstopped until
    // setSpritesStoped(true), and the next document has to wait for that.
    auto parseNow = [&] {
        LOGD("m_bSprtesStoped true");
        playerInited(*source);
        m_bSprtesStoped = false;
        LOGD("m_bSprtesStoped false");
    };
    if (m_bSprtesStoped) {
        parseNow();
        return;
    }
    LOGI("put _INITED msg again");
    // No other message is handled during this wait. Shutdown ends it early, and the document is
    // then reported as dropped as well.
    for (int attempt = 0; attempt < kStoppedWaitTries && !m_bQuit; ++attempt) {
        LOGD("sleep 100ms");
        sleepMs(kStoppedWaitMs);
        if (m_bSprtesStoped) {
            parseNow();
            return;
        }
        LOGE("some sprites not stoped");
    }
    StagePlayerController::getInstance()->notifyDataSourceResult(
        source->m_nNumber, false, "the previous story's items did not stop in time; the story was not read");
}

void TavoCore::playerInited(const SetDataSourceMsg& msg) {
    LOGD("playerInited");
    BaseNode::setCapPath(msg.capPath);
    std::shared_ptr<const ParsedStory> story;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        if (msg.story) m_pDataSource->setStory(msg.story);
        else m_pDataSource->parseJsonData(msg.filepath, msg.jsonContent, msg.m_bNoTitle, msg.m_bNoTail);
        story = m_pDataSource->getStory();
    }
    logStoryFindings(findStoryFindings(*story));
    calculateDuration();
    // The clock starts with the first play step, so a late play does not skip the opening.
    m_bClockStarted = false;
    m_nBaseTime = 0;
    m_nTotalPauseTime = 0;
    m_nPauseTime = 0;
    // Set before the result is reported, so a host woken by that report already reads the new
    // duration instead of the 0 left by queueDocument.
    StagePlayerController::getInstance()->setDuration(m_nDuration);
    StagePlayerController::getInstance()->notifyDataSourceResult(msg.m_nNumber, story->result.accepted,
                                                                 story->result.rejection);
}

long long TavoCore::durationOf(const NodeList& items) {
    // Relies on list order, not on the largest end: with items ending at 3000 and 8000 and then a
    // camera at 9000 the result is 8000. An empty or camera-only list gives 0, and playback then
    // finishes at its first step.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if ((*it)->getType() != NODE_TYPE_CAMERA) return (*it)->getEndTime();
    }
    return 0;
}

void TavoCore::calculateDuration() { m_nDuration = durationOf(coreItems()); }

long long TavoCore::getPlayTime() const {
    if (!m_bClockStarted) return 0;
    // At now 12000 with base 5000 and 2000 spent paused, t is 5000. A pause still in progress is
    // not subtracted, so the value runs on until playerResume.
    return saturatingSub(saturatingSub(nowMs(), m_nBaseTime), m_nTotalPauseTime);
}

void TavoCore::playerStart() {
    if (!m_bClockStarted) {
        m_nBaseTime = nowMs();
        m_bClockStarted = true;
    }
    const long long t = getPlayTime();
    if (t < saturatingSub(m_nDuration, kFinishMarginMs)) {
        checkPlaySprite(t);
        checkPlayAudio(t);
        return;
    }
    // Leaves _PLAY before the wait, so later calls of setCurrentPlayTime on the main thread report
    // no further times.
    m_state = _FINISH;
    const unsigned long long document = m_nDocumentNumber;
    sleepMs(kFinishDelayMs);
    StagePlayerController::getInstance()->notifyPlayFinish(document);
}

void TavoCore::checkPlaySprite(long long t) {
    const NodeList& items = coreItems();
    // Stops for the whole list are posted before any start, so an ending item's stop goes ahead of
    // its successor's play.
    for (const auto& item : items) {
        const int type = item->getType();
        if (t >= item->getEndTime() && item->isPlaying() && type != NODE_TYPE_CAMERA && type != NODE_TYPE_SCENE) {
            post(item, SPRITE_STOP);
        }
    }
    for (const auto& item : items) {
        // The span is half-open: of items 1000 to 3000 and 3000 to 5000, t = 3000 starts only the
        // second. The will-play mark keeps the next pass, about 30 ms later, from posting the same
        // start again.
        if (item->getStartTime() <= t && t < item->getEndTime() && !item->isWillPlay()) {
            item->setWillPlay(true);
            setCurrentPlayId(item->getId());
            post(item, SPRITE_PLAY);
        }
    }
}

void TavoCore::checkPlayAudio(long long t) {
    for (const auto& entry : coreAudios()) {
        const auto& audio = entry.second;
        if (audio->isPlaying() && (t >= audio->getEndTime() || t < audio->getStartTime())) {
            post(audio, SPRITE_STOP);
        } else if (audio->getStartTime() <= t && t < audio->getEndTime() && !audio->isWillPlay()) {
            audio->setWillPlay(true);
            post(audio, SPRITE_PLAY);
        }
    }
}

void TavoCore::setCurrentPlayId(int id) {
    if (id <= kLastReservedId) return;
    StagePlayerController::getInstance()->setCurrentPlayId(id);
}

void TavoCore::playerPause() {
    const long long t = getPlayTime();
    // Starts what covers the current time: after a seek by id no play step has run in between.
    checkPlaySprite(t);
    m_nPauseTime = nowMs();
    post(nullptr, SPRITE_PAUSE);
    // A seek's play step lasts too short for a frame to report its target.
    StagePlayerController::getInstance()->reportPlayTime(m_nDocumentNumber, t, true);
    m_nPausedPlayTime = t;
}

void TavoCore::playerResume() {
    LOGI("m_nPauseTime:%lld m_nTotalPauseTime:%lld", m_nPauseTime.load(), m_nTotalPauseTime.load());
    // Paused at 4000 and resumed at 9000 on the clock, 5000 is added, so play time goes on from
    // where it stood.
    m_nTotalPauseTime = saturatingAdd(m_nTotalPauseTime, saturatingSub(nowMs(), m_nPauseTime));
    post(nullptr, SPRITE_RESUME);
}

void TavoCore::playerStop() {
    for (const auto& item : coreItems()) {
        if (item->getType() == NODE_TYPE_VIDEO) item->stopPlay();
    }
    for (const auto& entry : coreAudios()) entry.second->stopPlay();
    // Drops starts not yet collected, so items are not started just to be stopped.
    m_pActionQueue->clearMsg();
    post(nullptr, SPRITE_STOP);
}

std::shared_ptr<BaseNode> TavoCore::findNodeById(int id) {
    for (const auto& item : coreItems()) {
        if (item->getId() == id) return item;
    }
    return nullptr;
}

void TavoCore::playerSeek(const SeekMsg& msg) {
    LOGD("seekId:%d seekPos:%lld", msg.m_nSeekId, msg.m_nSeekPos);
    long long targetMs = msg.m_nSeekPos;
    if (msg.m_nSeekId != -1) {
        // An unknown id leaves the clock alone too, so the pause totals stay as they were.
        auto target = findNodeById(msg.m_nSeekId);
        if (!target) return;
        targetMs = target->getStartTime();
    }
    // Before the start or past the end there is nothing to play: such a target is the nearest end.
    targetMs = std::clamp(targetMs, 0LL, std::max(0LL, m_nDuration.load()));
    m_nTotalPauseTime = 0;
    m_nPauseTime = 0;
    // Puts the target at now: at clock 50000 a target of 12000 gives base 38000, hence t = 12000.
    // The pause total must be zero for this to hold.
    m_nBaseTime = saturatingSub(nowMs(), targetMs);
    // Otherwise the next play step would move the base to now and lose the target.
    m_bClockStarted = true;
    LOGI("seek, reset m_nBaseTime:%lld", m_nBaseTime.load());
    m_pActionQueue->clearMsg();

    for (const auto& item : coreItems()) {
        if (!item->isPlaying() && !item->isWillPlay()) continue;
        if (item->getType() == NODE_TYPE_VIDEO) {
            // A running video moves in place instead of restarting, and gets the target as film
            // time, not as an offset from its own start.
            if (item->getStartTime() < targetMs && targetMs < item->getEndTime()) item->seek(targetMs);
            continue;
        }
        LOGD("seek to stop ID:%d", item->getId());
        // Lets checkPlaySprite start the item again if the target lies in its span.
        item->setWillPlay(false);
        post(item, SPRITE_STOP);
    }
    seekBackgroundMusic(targetMs);
    post(nullptr, SPRITE_SEEK);
}

void TavoCore::seekBackgroundMusic(long long) {
    for (const auto& entry : coreAudios()) entry.second->stopPlay();
}

void TavoCore::post(std::shared_ptr<BaseNode> node, SpriteActionType action) {
    m_pActionQueue->putMsg(std::make_shared<ActionMsg>(std::move(node), action));
}

std::shared_ptr<ActionMsg> TavoCore::getAction() { return m_pActionQueue ? m_pActionQueue->getMsg() : nullptr; }

TavoCore::NodeList TavoCore::getNodeArray() {
    std::lock_guard<std::mutex> lock(m_dataLock);
    // The copy shares the nodes, so the main thread can go on using them while a new parse
    // replaces the collection.
    return m_pDataSource ? m_pDataSource->getSpriteData() : NodeList{};
}

TavoCore::AudioMap TavoCore::getAudioMap() {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_pDataSource ? m_pDataSource->getAudioData() : AudioMap{};
}

const TavoCore::NodeList& TavoCore::coreItems() const {
    static const NodeList none;
    return m_pDataSource ? m_pDataSource->getSpriteData() : none;
}

const TavoCore::AudioMap& TavoCore::coreAudios() const {
    static const AudioMap none;
    return m_pDataSource ? m_pDataSource->getAudioData() : none;
}

void TavoCore::setSpritesStoped(bool stopped) {
    LOGD("setSpritesStoped m_bSprtesStoped = %d", stopped ? 1 : 0);
    m_bSprtesStoped = stopped;
}

void TavoCore::setCurrentPlayTime() {
    const int state = m_state;
    if (state == _PLAY) {
        StagePlayerController::getInstance()->reportPlayTime(m_nDocumentNumber, getPlayTime(), false);
        return;
    }
    // Also mends a report of the last frame before the pause that landed after the pause's own.
    const long long paused = m_nPausedPlayTime;
    // The marker means the pause step has not run yet, so there is no time to report.
    if (state == _PAUSE && paused != kNoPausedTime)
        StagePlayerController::getInstance()->reportPlayTime(m_nDocumentNumber, paused, true);
}
