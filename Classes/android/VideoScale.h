#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "android/TavoSafeQueue.h"

// Turns captured frames (bottom-up RGBA, source size) into upright frames of the
// target size on its own thread, in the layout the host's encoder wants. The base
// class hands out RGBA; the subclasses YUV 4:2:0.
//
// Threads: the controller calls startScale/stopScale, the GL thread inputRawdata,
// the host's thread outputRawData. Frames are dropped, not waited for, when a
// queue is full.
class VideoScale {
public:
    // One frame in flight; an empty pointer in a queue is a wake-up marker.
    struct TavoVideoInfo {
        TavoVideoInfo(std::shared_ptr<unsigned char> bytes, long long ptsMs) : data(std::move(bytes)), pts(ptsMs) {}
        std::shared_ptr<unsigned char> data;  // RGBA on input, converted on output
        long long pts;                        // play time of the capture, ms
    };
    using VideoQueue = TavoSafeQueue<std::shared_ptr<TavoVideoInfo>>;

    static constexpr int kQueueCapacity = 20;

    // colorFormat is the host's encoder format (19 planar, 21 semi-planar); the
    // subclass already says which, so it is not kept.
    VideoScale(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int colorFormat);
    // Stops a scaler that is still running, so its thread never outlives it.
    // Subclasses stop it in their own destructors too: the thread calls the
    // conversion step, which must not run while the subclass is torn down.
    virtual ~VideoScale();

    VideoScale(const VideoScale&) = delete;
    VideoScale& operator=(const VideoScale&) = delete;

    // Starts the scaler thread. Refuses (false, ERROR line) unless the source size
    // is positive and the target size positive and even, as 4:2:0 chroma needs.
    bool startScale();
    // `rgba` holds srcWidth × srcHeight × 4 bytes, rows bottom first; it is only read.
    void inputRawdata(std::shared_ptr<unsigned char> rgba, long long pts);
    // Waits up to 1 s for a converted frame; leaves both arguments as they were if none came.
    void outputRawData(std::shared_ptr<unsigned char>& data, long long& pts);
    // Ends the thread at once and discards every queued frame.
    void stopScale();

    // Upright source-size RGBA in, target-size RGBA out.
    std::shared_ptr<unsigned char> scale(std::shared_ptr<unsigned char> rgba);
    // Upright target-size RGBA in, the host's layout out.
    virtual std::shared_ptr<unsigned char> changeRawDataFormat(std::shared_ptr<unsigned char> rgba);

    size_t inputQueueSize() const { return m_pInputQueue->size(); }
    size_t outputQueueSize() const { return m_pOutputQueue->size(); }

protected:
    static std::shared_ptr<unsigned char> allocFrame(size_t sizeBytes);
    void stopIfRunning();

    const int m_nSrcWidth;
    const int m_nSrcHeight;
    const int m_nDstWidth;
    const int m_nDstHeight;

private:
    void run();
    std::shared_ptr<unsigned char> upright(const std::shared_ptr<unsigned char>& bottomUp) const;

    std::atomic<bool> m_bRunning{false};
    bool m_bNeedScale = false;  // written before the thread starts
    std::thread m_thread;
    std::shared_ptr<VideoQueue> m_pInputQueue;
    std::shared_ptr<VideoQueue> m_pOutputQueue;
};

// Host colour format 19: Y plane, then U, then V, each row-packed.
class VideoScale2YUV420Planar : public VideoScale {
public:
    using VideoScale::VideoScale;
    ~VideoScale2YUV420Planar() override { stopIfRunning(); }
    std::shared_ptr<unsigned char> changeRawDataFormat(std::shared_ptr<unsigned char> rgba) override;
};

// Host colour format 21: Y plane, then one chroma plane of U, V pairs (NV12).
class VideoScale2YUV420SemiPlanar : public VideoScale {
public:
    using VideoScale::VideoScale;
    ~VideoScale2YUV420SemiPlanar() override { stopIfRunning(); }
    std::shared_ptr<unsigned char> changeRawDataFormat(std::shared_ptr<unsigned char> rgba) override;
};
