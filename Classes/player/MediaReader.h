#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/ColorConvert.h"
#include "engine/base/FfmpegPtr.h"
#include "engine/base/MediaInput.h"
#include "player/IPlayerCtrl.h"
#include "player/PacketQueue.h"
#include "player/VideoDecoder.h"

// Plays one video file for one video item: demuxes on its read thread into a
// packet queue, decodes on the decoder's thread and converts to RGBA on the
// converter's. Audio streams are ignored. IPlayerCtrl operations come from the
// engine's main thread (stop and seek also from the core thread, see IPlayerCtrl);
// never call stop from a pipeline thread.
class MediaReader : public IPlayerCtrl {
public:
    static const int MIN_FRAMES = 25;  // read only while the queue holds at most this many packets
    static constexpr int kReadWaitMs = 10;

    // lossless (the film export, whose layer waits for its pictures): the pipeline loses
    // no picture: its queues wait for room as long as it takes and the decoder neither
    // thins nor drops late pictures; a seek still drops up to its target.
    explicit MediaReader(std::string path, bool lossless = false);
    ~MediaReader();  // stops a running reader
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // At the engine's start: FFmpeg's log forwarding and its level (errors only, or
    // warnings too).
    static void initFfmpeg(bool errorsOnly = false);

    void start(SizeCallback onStarted) override;
    void stop() override;
    void seek(long long ms) override;  // ms from the start of the file
    void puase() override;
    void resume() override;

    // Render path, never blocks; leaves both untouched when no new picture is waiting.
    void getConvertedData(std::shared_ptr<unsigned char>& data, long long& pts);
    // Render path, never blocks: the next picture with its own size, or false.
    bool getConvertedFrame(std::shared_ptr<WrapRgba>& picture);
    // Like getConvertedFrame, waiting up to timeoutMs; never call it from the draw.
    bool waitConvertedFrame(std::shared_ptr<WrapRgba>& picture, int timeoutMs);
    // Render path (any thread that does not overlap start or stop): no picture beyond
    // those already queued will come until a seek: the file's end was decoded and
    // converted, the pipeline failed, or it is not running. Read it before taking the
    // last pictures, so none queued before the end is missed.
    bool isEndOfStream() const;
    // Render path, like isEndOfStream: a seek was asked and its first picture has not
    // yet been handed on; pictures taken meanwhile may be from before it.
    bool isSeeking() const;
    // Any thread: how many seeks were asked since the reader was made. A picture whose
    // seekEpoch differs is from before the latest seek.
    unsigned seekEpoch() const { return m_uSeekEpoch; }

    // Clockwise degrees (0, 90, 180, 270) applied to turn pictures upright; valid after start.
    int rotationDegrees() const { return m_nRotation; }

    static int decode_interrupt_cb(void* reader);

private:
    bool openUri(const char* path);
    bool openVideoStream(int index);
    void startColorConvert();
    void startDecoder();
    void run();
    void performSeek();
    bool mayRead();
    void waitBriefly();

    std::atomic<bool> m_bAbortRequest{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bSeekRequested{false};
    std::atomic<bool> m_bPaused{false};
    bool m_bEndOfFile = false;  // read thread only
    const bool m_bLossless;
    int m_nFrameRate = 0;
    int m_nRotation = 0;
    const std::string m_strPath;

    std::mutex m_seekMutex;  // guards m_nSeekTarget and the request's clearing
    long long m_nSeekTarget = INT64_MIN;
    std::atomic<unsigned> m_uSeekEpoch{0};  // written under m_seekMutex

    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCond;

    std::thread m_readThread;
    engine::MediaInputPtr m_formatCtx;
    engine::AVCodecContextPtr m_codecCtx;
    AVStream* m_pVideoStream = nullptr;  // borrowed from m_formatCtx
    PacketQueue m_packetQueue;
    std::shared_ptr<ColorConvert> m_colorConvert;
    std::shared_ptr<VideoDecoder> m_decoder;
};

// FFmpeg's log callback: warnings and errors also go to the program's log.
void log_callback_report(void* context, int level, const char* format, va_list args);

// The stream's display rotation in degrees, clockwise, normalised to [0, 360).
double streamRotationDegrees(AVStream* stream);
