#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "player/ColorConvert.h"
#include "player/PacketQueue.h"

// The decode thread of a playing video: packets from the reader's queue,
// decoded pictures stamped in ms, thinned by the drop rule, to the converter.
// Created and driven only by MediaReader.
class VideoDecoder {
public:
    static constexpr int kMinSpacingMs = 35;   // closer pictures are candidates for dropping
    static constexpr int kMaxLateMs = 200;     // a close picture this late is dropped
    static constexpr int kSeekToleranceMs = 150;
    static constexpr int kPutRetryMs = 20;
    static constexpr int kFallbackFrameRate = 25;  // for unstamped pictures of a stream without a rate

    // Borrows all four; the reader keeps them alive (and the codec opened) until after stop().
    // frameRate stamps pictures that carry no time stamp (raw streams). keepEveryPicture
    // (a lossless reader): neither the thinning nor the late rule drops a picture; the seek rule stays.
    VideoDecoder(AVFormatContext* format, AVCodecContext* codec, std::shared_ptr<ColorConvert> converter,
                 PacketQueue* packets, AVRational frameRate = AVRational{0, 1}, bool keepEveryPicture = false);
    ~VideoDecoder();  // must be stopped first
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    void start();   // main thread
    // Main thread; the reader aborts the packet queue first so a blocked get returns.
    void stop();
    // Read thread, after the demuxer was repositioned and the packet queue flushed.
    // epoch: the reader's seek count; the seek's pictures carry it.
    void seek(long long ms, unsigned epoch = 0);
    void puase();   // main thread
    void resume();  // main thread
    bool isSeeking() const { return m_bSeeking; }
    // Any thread: every picture up to the file's end has been handed to the converter,
    // or the decode thread has ended; no further picture comes until a seek.
    bool isDrained() const { return m_bDrained || m_bExited; }

    // The drop rule, on the decode thread; pts in ms of video time.
    bool needDropFrame(long long pts);

private:
    void run();
    // Ends decoding of what was sent so far and hands the remaining pictures on.
    void flush();
    // Receives every picture the codec has ready; false when decoding must end.
    bool receivePictures(int packetSerial);
    // Returns the frame's stamp in ms of video time: its best-effort time stamp, else its
    // number since the start or the last seek over the frame rate.
    long long stamp(AVFrame* frame);
    void offer(AVFrame* frame, long long pts, int packetSerial);
    // Waits for room in the converter while running.
    void putUntilTaken(std::shared_ptr<WrapAVFrame> frame);
    long long playClockMs() const;  // caller holds m_pauseMutex

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bSeeking{false};
    std::atomic<unsigned> m_uSeekEpoch{0};  // stamped on every picture handed on
    std::atomic<bool> m_bDrained{false};  // flushed at the end of the file, until the next packet
    std::atomic<bool> m_bExited{false};   // the decode thread has left its loop

    // Drop rule, decode thread only. Counting restarts at each seek's first picture,
    // so the average spacing is measured from there.
    int m_nEffectFrameCnt = 0;
    int m_nLastCountedPts = 0;
    long long m_nCountBasePts = 0;
    int m_nDropCnt = 0;

    std::mutex m_seekMutex;          // guards the seek fields below
    long long mSeekTime = -1;
    int m_nSeekSerial = 0;           // packet-queue serial the seek's pictures come from

    std::mutex m_pauseMutex;         // guards the clock fields below
    std::condition_variable m_pauseCond;
    long long m_nStartTime = 0;      // ms of the clock in use at video time 0, paused time aside
    long long m_nPauseStart = 0;
    long long m_nTotalPaused = 0;

    int m_nCodecSerial = -1;         // decode thread: serial of the packets the codec holds
    long long m_nPicturesDecoded = 0;  // decode thread: since the start or the last seek
    const AVRational m_frameRate;
    const bool m_bKeepEveryPicture;
    std::thread m_thread;
    PacketQueue* m_pPacketQueue;     // borrowed
    AVFormatContext* m_pFormatCtx;   // borrowed, unused
    AVCodecContext* m_pCodecCtx;     // borrowed
    std::shared_ptr<ColorConvert> m_converter;
};
