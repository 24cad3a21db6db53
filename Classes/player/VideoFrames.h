#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/ContentVersion.h"

extern "C" {
#include <libavutil/frame.h>
}

// Sole owner of one decoded picture; travels as std::shared_ptr<WrapAVFrame>.
struct WrapAVFrame {
    explicit WrapAVFrame(AVFrame* frame) : m_pFrame(frame) {}
    ~WrapAVFrame() { av_frame_free(&m_pFrame); }
    WrapAVFrame(const WrapAVFrame&) = delete;
    WrapAVFrame& operator=(const WrapAVFrame&) = delete;

    AVFrame* m_pFrame;
    // The converter's serial when the picture was queued; pictures of an older
    // serial were queued before a seek emptied the queues and are stale.
    unsigned m_uSerial = 0;
    // The reader's seek count the picture belongs to (see MediaReader::seekEpoch).
    unsigned m_uSeekEpoch = 0;
};

// One converted picture: R, G, B, A bytes, alpha 255, rows of width * 4 bytes,
// top row first. Each picture carries its own size, which may differ from the
// stream's (a stream that changes resolution, a rotated picture).
struct WrapRgba {
    WrapRgba(std::shared_ptr<unsigned char> data, long long pts) : data(std::move(data)), pts(pts) {}
    WrapRgba(std::shared_ptr<unsigned char> data, long long pts, int width, int height)
        : data(std::move(data)), pts(pts), width(width), height(height) {}

    std::shared_ptr<unsigned char> data;
    long long pts;  // ms of video time
    int width = 0;
    int height = 0;
    unsigned serial = 0;
    unsigned seekEpoch = 0;  // the reader's seek count the picture belongs to
    bool opaque = false;     // every alpha is 255: the source has no alpha
    // No other picture has it: what a frame showed can be told from what the next one shows.
    const uint64_t stamp = engine::nextContentVersion();
};
