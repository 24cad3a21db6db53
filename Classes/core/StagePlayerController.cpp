/*
 * Turns host calls into queued player messages and relays what the core reports back to the host.
 * A command is checked against m_state and, if it fits, changes the state and queues its messages
 * under one lock, so the state runs ahead of the core, which takes the messages later through
 * getPlayMsg. Documents carry a rising number, and play times and finishes naming an older one are
 * dropped. Parse results and the recorder have locks of their own, so waiting for them does not
 * block commands.
 */
#include "StagePlayerController.h"

#include "HostCallbacks.h"
#include "common/TavoLog.h"

std::atomic<int> StagePlayerController::sTimeReportCount{0};

namespace {
// The singleton exists from library load on.
const std::shared_ptr<StagePlayerController>& g_controllerAtLoad = StagePlayerController::getInstance();
}  // namespace

const std::shared_ptr<StagePlayerController>& StagePlayerController::getInstance() {
    // The private constructor is out of reach of make_shared, hence the plain new.
    static const std::shared_ptr<StagePlayerController> instance(new StagePlayerController());
    return instance;
}

StagePlayerController::StagePlayerController() : m_pMsgQueue(std::make_shared<PlayMsgQueue>()) {}

// Callers hold m_lock and return this before touching state or queue, so a refused command has no
// effect beyond the log line.
int StagePlayerController::refuse() {
    LOGW("action %d failed", m_state.load());
    return -1;
}

void StagePlayerController::post(TavoPlayerState kind, bool useCamera) {
    m_pMsgQueue->putMsg(std::make_shared<PlayMsg>(kind, useCamera));
}

int StagePlayerController::setDataSource(const std::string& filepath, const std::string& jsonContent,
                                         const std::string& capPath, bool noTitle, bool noTail) {
    return queueDocument(std::make_shared<SetDataSourceMsg>(_INITED, filepath, jsonContent, capPath, noTitle, noTail));
}

int StagePlayerController::setDataSource(std::shared_ptr<const ParsedStory> story, const std::string& capPath) {
    return queueDocument(std::make_shared<SetDataSourceMsg>(_INITED, std::move(story), capPath));
}

int StagePlayerController::queueDocument(std::shared_ptr<SetDataSourceMsg> document) {
    DovUtility::CDovLock lock(&m_lock);
    m_nCurrentPlayTime = 0;
    m_nDuration = 0;
    // Commands still waiting belong to the earlier document. The _STOP goes in ahead of the new
    // one, so the core halts the old story before it parses.
    m_pMsgQueue->clearMsg();
    post(_STOP);
    m_state = _INITED;
    // Numbered before it is queued, because the core copies the number as soon as it takes the
    // message.
    document->m_nNumber = ++m_nDataSourceNumber;
    m_pMsgQueue->putMsg(std::move(document));
    return 0;
}

void StagePlayerController::notifyDataSourceResult(unsigned long long number, bool accepted,
                                                   const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        // An older report must not overwrite a newer one: with 5 stored, a late 4 is dropped,
        // while a second report for 5 replaces the first.
        if (number < m_lastResult.number) return;
        m_lastResult = DataSourceResult{number, accepted, reason};
    }
    m_resultReported.notify_all();
}

bool StagePlayerController::waitDataSourceResult(unsigned long long number, std::chrono::milliseconds timeout,
                                                 DataSourceResult& result) {
    std::unique_lock<std::mutex> lock(m_resultMutex);
    // The predicate is checked before waiting, so a result already in returns at once. Waiting for
    // 3 while 4 is stored succeeds and hands out result.number 4.
    if (!m_resultReported.wait_for(lock, timeout, [&] { return m_lastResult.number >= number; })) return false;
    result = m_lastResult;
    return true;
}

int StagePlayerController::play(bool useCamera) {
    DovUtility::CDovLock lock(&m_lock);
    if (m_state != _INITED) return refuse();
    m_state = _PLAY;
    post(_PLAY, useCamera);
    return 0;
}

int StagePlayerController::pause() {
    DovUtility::CDovLock lock(&m_lock);
    const int state = m_state;
    if (state != _PLAY && state != _RESUME && state != _SEEK) return refuse();
    m_state = _PAUSE;
    post(_PAUSE);
    return 0;
}

int StagePlayerController::resume() {
    DovUtility::CDovLock lock(&m_lock);
    if (m_state != _PAUSE) return refuse();
    // _RESUME makes the core add the length of the pause to its totals; the _PLAY after it
    // restarts the polling steps. The host sees _PLAY straight away.
    post(_RESUME);
    m_state = _PLAY;
    post(_PLAY);
    return 0;
}

namespace {
bool seekAllowed(int state) { return state != _IDLE && state != _INITED && state != _STOP; }
}  // namespace

int StagePlayerController::seek(long long ms) {
    DovUtility::CDovLock lock(&m_lock);
    if (!seekAllowed(m_state)) return refuse();
    // The play step starts what belongs at the target and the pause then holds it there, so a seek
    // ends paused even if the film was playing. The -1 marks the id as unused.
    m_pMsgQueue->putMsg(std::make_shared<SeekMsg>(_SEEK, ms, -1));
    post(_PLAY);
    post(_PAUSE);
    m_state = _PAUSE;
    return 0;
}

int StagePlayerController::seek(int id) {
    DovUtility::CDovLock lock(&m_lock);
    if (!seekAllowed(m_state)) return refuse();
    // No play step here: the core's pause step starts the visual items at the target itself.
    m_pMsgQueue->putMsg(std::make_shared<SeekMsg>(_SEEK, -1, id));
    post(_PAUSE);
    m_state = _PAUSE;
    return 0;
}

int StagePlayerController::stop() {
    DovUtility::CDovLock lock(&m_lock);
    if (m_state == _IDLE || m_state == _STOP) return refuse();
    post(_STOP);
    g_bVideoLayerDraw = false;
    m_state = _IDLE;
    return 0;
}

void StagePlayerController::reportPlayTime(unsigned long long document, long long ms, bool paused) {
    bool tellHost = false;
    {
        // Until the core takes the next document it plays the earlier one; its times are not this one's.
        DovUtility::CDovLock lock(&m_lock);
        if (document != m_nDataSourceNumber) return;
        m_nCurrentPlayTime = ms;
        // Counts 0, 10, 20 and so on are held back, so nine of ten reports reach the host. The
        // paused test comes first, so paused reports do not advance the count.
        tellHost = !paused && sTimeReportCount.fetch_add(1) % 10 != 0;
    }
    if (tellHost) HostCallbacks::setCurrentTime(ms);
}

void StagePlayerController::setCurrentPlayTime(long long ms) {
    if (sTimeReportCount.fetch_add(1) % 10 != 0) HostCallbacks::setCurrentTime(ms);
    m_nCurrentPlayTime = ms;
}

void StagePlayerController::setCurrentPlayId(int) {}

void StagePlayerController::notifyPlayFinish(unsigned long long document) {
    {
        DovUtility::CDovLock lock(&m_lock);
        // The core may reach the end of a film just as the host sets the next one and plays it;
        // that finish must not end the new film.
        if (document != m_nDataSourceNumber) {
            LOGI("play finish of document %llu ignored: document %llu is set", document, m_nDataSourceNumber.load());
            return;
        }
        // Stopped, or finished already: the host has moved on.
        if (m_state != _PLAY && m_state != _PAUSE) {
            LOGI("play finish ignored in state %d", m_state.load());
            return;
        }
        m_state = _FINISH;
        post(_FINISH);
        LOGI("setPlayerState _FINISH");
    }
    HostCallbacks::setPlayerState(_FINISH);
}

void StagePlayerController::notifyScreenshotSuccess(const std::string& path) {
    HostCallbacks::setScreenPngFilePath(path.c_str());
}

void StagePlayerController::notifyStopFinish() {
    DovUtility::CDovLock lock(&m_lock);
    m_state = _IDLE;
    post(_IDLE);
}

void StagePlayerController::notifyPlayDialogId(int id) { LOGD("notifyPlayDialogId:%d", id); }

namespace {
// Frames reach the encoder at most once per this much play time.
constexpr long long kRecordIntervalMs = 54;
}  // namespace

void StagePlayerController::setRecorder(std::shared_ptr<Recorder> recorder) {
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_pRecorder = std::move(recorder);
}

std::shared_ptr<Recorder> StagePlayerController::recorder() {
    // The copy keeps the recorder alive through a caller's use of it even if setRecorder swaps it
    // meanwhile.
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_pRecorder;
}

void StagePlayerController::startRecord(int width, int height, int colorFormat) {
    stopRecord();
    const std::shared_ptr<Recorder> current = recorder();
    if (!current) {
        LOGE("no recorder: recording stays off");
        return;
    }
    // Raised after a successful start, so captures do not reach a recorder that refused the format
    // or sizes.
    if (current->start(width, height, colorFormat)) m_bNeedRecord = true;
}

void StagePlayerController::stopRecord() {
    m_nLastRecordTime = 0;
    m_bNeedRecord = false;
    if (const std::shared_ptr<Recorder> current = recorder()) current->stop();
}

void StagePlayerController::captureScreenDataForRecord() {
    if (!m_bNeedRecord || m_state != _PLAY) return;
    const std::shared_ptr<Recorder> current = recorder();
    if (!current) return;
    const long long t = getCurrentPlayTime();
    // With the last capture at 1000, a frame at 1053 is skipped, one at 1054 is taken, and one at
    // 400 is taken because time went back. Zero means no capture has set the gate yet.
    const long long last = m_nLastRecordTime;
    // A frame before the last one's time follows a seek back: the gate restarts from it.
    if (last != 0 && t >= last && t - last < kRecordIntervalMs) return;
    current->capture(t);
    m_nLastRecordTime = t;
}

void StagePlayerController::getVideoFrameRawData(std::shared_ptr<unsigned char>& data, long long& pts) {
    if (const std::shared_ptr<Recorder> current = recorder()) current->takeFrame(data, pts);
}

void StagePlayerController::putPlayMsg(std::shared_ptr<PlayMsg> msg) { m_pMsgQueue->putMsg(std::move(msg)); }

std::shared_ptr<PlayMsg> StagePlayerController::getPlayMsg() {
    return m_pMsgQueue ? m_pMsgQueue->getMsg() : nullptr;
}

void StagePlayerController::clearPlayMsg() { m_pMsgQueue->clearMsg(); }

void StagePlayerController::resetForTest() {
    DovUtility::CDovLock lock(&m_lock);
    m_pMsgQueue->clearMsg();
    m_state = _IDLE;
    m_nDuration = 0;
    m_nCurrentPlayTime = 0;
    sTimeReportCount = 0;
    stopRecord();
}
