#pragma once

#include <cstdint>

#include "gif/Bitmap.h"

// One frame's timing.
struct FrameData {
    FrameData(uint32_t durationMs, uint32_t frameIndex) : duration(durationMs), index(frameIndex) {}

    uint32_t duration;  // milliseconds
    uint32_t index;     // from 0
};

// What a movie hands out for one frame. The bitmap is the movie's composited
// canvas (borrowed), overwritten by the next compositing. A default frame
// (no bitmap, all-ones duration and index) means there is no such frame.
struct GifFrame {
    GifFrame() = default;
    GifFrame(Bitmap* frameBitmap, FrameData frameData) : bitmap(frameBitmap), data(frameData) {}

    Bitmap* bitmap = nullptr;
    FrameData data{UINT32_MAX, UINT32_MAX};
};

// An animation that composites the frame for any play time in milliseconds.
// One thread at a time; no locks.
class Movie {
public:
    struct Info {
        uint32_t duration;  // total milliseconds; all-ones until computed
        int32_t width;
        int32_t height;
        bool isOpaque;
    };

    virtual ~Movie() = default;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    uint32_t duration();
    int32_t width();
    int32_t height();
    bool isOpaque();

    // Times beyond the duration wrap around it. True when the displayed frame changes.
    bool setTime(uint32_t timeMs);
    bool appendTime(uint32_t deltaMs);
    uint32_t getTime() const { return m_nCurrTime; }
    // The composited canvas for the current time (owned by the movie), or null
    // when compositing fails.
    Bitmap* bitmap();

protected:
    Movie() = default;

    virtual bool onGetInfo(Info* info) = 0;
    // Selects the frame for a time; true when it differs from the one last drawn.
    virtual bool onSetTime(uint32_t timeMs) = 0;
    virtual bool onGetBitmap(Bitmap* bitmap) = 0;

    void ensureInfo();

    Bitmap m_bitmap;

private:
    Info m_info{UINT32_MAX, 0, 0, false};
    uint32_t m_nCurrTime = UINT32_MAX;  // all-ones until first set
    bool m_bNeedBitmap = true;
};
