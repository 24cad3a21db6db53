#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "player/PictureConverter.h"
#include "player/VideoFrames.h"
#include "player/VideoSafeQueue.h"

// The conversion thread of a playing video: decoded pictures in (from the
// decode thread), RGBA pictures out (to the video layer), three of each at most.
class ColorConvert {
public:
    static constexpr int kQueueCapacity = 3;
    static constexpr int kIdleWaitMs = 20;

    // width, height: the stream's stored picture size; rotationDegrees (0, 90, 180,
    // 270 clockwise) turns every picture upright. Converted pictures wait for room as long
    // as it takes; waitForRoom (a lossless reader): decoded ones too, instead of 100 ms,
    // so no picture is lost.
    ColorConvert(int width, int height, int rotationDegrees = 0, bool waitForRoom = false);
    ~ColorConvert();  // must be stopped first
    ColorConvert(const ColorConvert&) = delete;
    ColorConvert& operator=(const ColorConvert&) = delete;

    void startConvert();  // main thread
    void stopConvert();   // main thread; joins the conversion thread, empties both queues
    // Any thread, before stopping the threads that feed it: wakes every wait for room for good.
    void closeQueues();

    // Decode thread: waits up to 100 ms for room (for room or close when waitForRoom);
    // false when the picture was not taken.
    bool putFrame(std::shared_ptr<WrapAVFrame> frame);
    // Render path, never blocks: leaves data and pts untouched when nothing is waiting.
    void getConvertedData(std::shared_ptr<unsigned char>& data, long long& pts);
    // Render path, never blocks: the next picture with its own size, or false.
    bool getConvertedFrame(std::shared_ptr<WrapRgba>& picture);
    // Like getConvertedFrame, waiting up to timeoutMs for a picture.
    bool waitConvertedFrame(std::shared_ptr<WrapRgba>& picture, int timeoutMs);
    // Any thread: every picture handed in so far has been converted (and queued) or dropped.
    bool isIdle() const { return m_nFinished.load() >= m_nAccepted.load(); }
    // Empties both queues; pictures queued or being converted before the call never come out.
    void cleanCache();

    // One step of the conversion loop; false when no picture arrived within 20 ms.
    bool convert();

private:
    void run();

    std::atomic<bool> m_bRunning{false};
    const int m_nWidth;
    const int m_nHeight;
    const int m_nRotation;
    const bool m_bWaitForRoom;
    std::atomic<unsigned> m_uSerial{0};
    std::atomic<long long> m_nAccepted{0};  // pictures taken into the input queue
    std::atomic<long long> m_nFinished{0};  // of those: converted and queued, failed, or cleaned away
    std::thread m_thread;
    std::shared_ptr<VideoSafeQueue<std::shared_ptr<WrapAVFrame>>> m_frameQueue;
    std::shared_ptr<VideoSafeQueue<std::shared_ptr<WrapRgba>>> m_pictureQueue;
    PictureConverter m_converter;  // conversion thread only
};
