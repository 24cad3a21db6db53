// Feeds pictures of any pixel format, size (odd ones included), range, row order
// (bottom-up pictures step rows backwards) and rotation, filled with the input's
// bytes, through the picture converter.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/PictureConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Points every plane at its last row and negates its line size.
void makeBottomUp(AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    for (int plane = 0; plane < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame.format)); ++plane) {
        const int rows = plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(frame.height, desc->log2_chroma_h) : frame.height;
        frame.data[plane] += static_cast<ptrdiff_t>(frame.linesize[plane]) * (rows - 1);
        frame.linesize[plane] = -frame.linesize[plane];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int format = data[0] % AV_PIX_FMT_NB;
    const int width = 1 + data[1] % 96;
    const int height = 1 + data[2] % 96;
    const AVColorRange range = data[3] & 1 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const bool bottomUp = data[3] & 2;
    const int rotation = (data[4] % 4) * 90;
    data += 5;
    size -= 5;

    engine::AVFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    // Hardware and other formats without a software layout have no buffer to fill.
    if (av_frame_get_buffer(frame.get(), 0) == 0) {
        for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane) {
            AVBufferRef* buffer = frame->buf[plane];
            for (size_t at = 0; at < static_cast<size_t>(buffer->size); at += size)
                std::memcpy(buffer->data + at, data, std::min(size, static_cast<size_t>(buffer->size) - at));
        }
        if (bottomUp) makeBottomUp(*frame);
    }
    PictureConverter converter;
    std::shared_ptr<WrapRgba> picture = converter.convert(*frame, rotation);
    if (picture) {
        const bool sideways = rotation == 90 || rotation == 270;
        if (picture->width != (sideways ? height : width) || picture->height != (sideways ? width : height))
            __builtin_trap();
    }
    return 0;
}
