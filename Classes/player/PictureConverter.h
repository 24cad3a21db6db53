#pragma once

#include <memory>

#include "engine/base/FfmpegPtr.h"
#include "player/VideoFrames.h"

// Turns decoded pictures into upright RGBA by their actual pixel format:
// libyuv for the planar and semi-planar 8-bit YUV layouts it handles,
// libswscale for every other format. BT.601 coefficients; full range for the
// "J" formats and for pictures flagged full range. Used by one thread at a time.
class PictureConverter {
public:
    // rotationDegrees: 0, 90, 180 or 270, clockwise, applied to every picture.
    // Returns null (after logging an error) when the picture can't be converted.
    std::shared_ptr<WrapRgba> convert(const AVFrame& frame, int rotationDegrees);

private:
    // Converts at the picture's own size into dst (stride dstStride bytes) without rotating.
    bool convertToRgba(const AVFrame& frame, unsigned char* dst, int dstStride);
    bool convertWithSwscale(const AVFrame& frame, unsigned char* dst, int dstStride);

    engine::SwsContextPtr m_sws;  // cached between pictures of the same format and size
    AVPixelFormat m_swsFormat = AV_PIX_FMT_NONE;
    int m_swsWidth = 0;
    int m_swsHeight = 0;
    bool m_swsFullRange = false;
};
