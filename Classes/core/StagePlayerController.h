#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "PlayMsg.h"
#include "Recorder.h"
#include "common/DovCriSec.h"
#include "player/VideoLayerDraw.h"  // lowered by stop

// Process-wide gatekeeper between the host and the core thread: checks each
// command against the player state, queues player messages, holds what the
// host polls and forwards the core's notifications to the host.

class StagePlayerController {
public:
    static const std::shared_ptr<StagePlayerController>& getInstance();

    int setDataSource(const std::string& filepath, const std::string& jsonContent, const std::string& capPath,
                      bool noTitle, bool noTail);
    // The same with a document read already (the film export reads it for its own
    // use first); capPath ends with its separator.
    int setDataSource(std::shared_ptr<const ParsedStory> story, const std::string& capPath);
    int play(bool useCamera);
    int pause();
    int resume();
    int seek(long long ms);
    int seek(int id);
    int stop();

    int getPlayerState() const { return m_state.load(); }
    long long getDuration() const { return m_nDuration.load(); }
    long long getCurrentPlayTime() const { return m_nCurrentPlayTime.load(); }

    void setDuration(long long ms) { m_nDuration.store(ms); }
    void setCurrentPlayTime(long long ms);
    // Core and main thread: the play time of the document numbered `document` (a report of an
    // earlier document is dropped). Playing, as setCurrentPlayTime; paused, only stored for the host to poll.
    void reportPlayTime(unsigned long long document, long long ms, bool paused);
    void setCurrentPlayId(int id);
    // Core thread, when the clock reaches the end of the document numbered `document`: from _PLAY or
    // _PAUSE (a seek's play step into the end) to _FINISH, and tells the host. A finish of an
    // earlier document, or one arriving after the host stopped, changes nothing.
    void notifyPlayFinish(unsigned long long document);
    void notifyScreenshotSuccess(const std::string& path);
    void notifyStopFinish();
    void notifyPlayDialogId(int id);

    // The recorder the controller records through, installed when the library loads.
    void setRecorder(std::shared_ptr<Recorder> recorder);
    // Recording. Host threads: startRecord, stopRecord, getVideoFrameRawData. Any
    // other colorFormat than 19 (planar) or 21 (semi-planar) leaves recording off.
    void startRecord(int width, int height, int colorFormat);
    void stopRecord();
    bool needRecord() const { return m_bNeedRecord.load(); }
    // Main thread, every pass of the scene's frame driver: while playing, hands the
    // frame buffer to the recorder at most once per 54 ms of play time (a seek back restarts the gate).
    void captureScreenDataForRecord();
    // Waits up to 1 s for the next converted frame; without a recording or a frame,
    // data and pts are left as they were.
    void getVideoFrameRawData(std::shared_ptr<unsigned char>& data, long long& pts);

    // What became of a document handed over by setDataSource. Documents are numbered
    // from 1 in the order they are set; the core reports each one it read or dropped.
    struct DataSourceResult {
        unsigned long long number = 0;
        bool accepted = false;
        std::string reason;  // why it was rejected or dropped; empty when accepted
    };
    // The number setDataSource gave the last document.
    unsigned long long lastDataSourceNumber() const { return m_nDataSourceNumber.load(); }
    // Core thread, once per document taken from the queue.
    void notifyDataSourceResult(unsigned long long number, bool accepted, const std::string& reason);
    // Host threads: waits up to `timeout` until document `number` or a later one is reported,
    // and gives the latest result (a later number means `number` was replaced). False on time-out.
    bool waitDataSourceResult(unsigned long long number, std::chrono::milliseconds timeout,
                              DataSourceResult& result);

    void putPlayMsg(std::shared_ptr<PlayMsg> msg);
    std::shared_ptr<PlayMsg> getPlayMsg();
    void clearPlayMsg();

    // Back to the state at library load: empty queue, _IDLE, counters at 0.
    // For tests, which share the one process-wide instance.
    void resetForTest();

private:
    StagePlayerController();
    int refuse();
    void post(TavoPlayerState kind, bool useCamera = false);
    // Stops what plays and queues the document, whose parse the core starts.
    int queueDocument(std::shared_ptr<SetDataSourceMsg> document);

    std::shared_ptr<PlayMsgQueue> m_pMsgQueue;
    DovUtility::CDovCriSec m_lock;
    std::atomic<int> m_state{_IDLE};
    std::atomic<long long> m_nDuration{0};
    std::atomic<long long> m_nCurrentPlayTime{0};

    std::shared_ptr<Recorder> recorder();
    // Guarded by its own lock, not the controller's: the frame driver and the host's
    // pull work on copies of the reference.
    std::shared_ptr<Recorder> m_pRecorder;
    std::mutex m_recordLock;
    std::atomic<long long> m_nLastRecordTime{0};
    std::atomic<bool> m_bNeedRecord{false};

    std::atomic<unsigned long long> m_nDataSourceNumber{0};  // written under m_lock
    std::mutex m_resultMutex;
    std::condition_variable m_resultReported;
    DataSourceResult m_lastResult;  // guarded by m_resultMutex

    static std::atomic<int> sTimeReportCount;
};
