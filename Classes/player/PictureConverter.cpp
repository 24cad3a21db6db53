/*
 * Converts one decoded picture into a newly allocated RGBA buffer and turns it upright. convert
 * sizes the buffers, convertToRgba looks the pixel format up in a table and either calls a libyuv
 * kernel or falls back to convertWithSwscale, and a rotation then runs as a second pass over the
 * finished RGBA. Failures travel back as false and leave convert as a null picture. The swscale
 * context stays in the object between calls, so calls on one converter must not overlap.
 */
#include "player/PictureConverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/rotate_argb.h>

#include <new>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "common/TavoLog.h"

namespace {

enum class YuvLayout { I420, I422, I444, NV12, NV21 };

struct LibyuvFormat {
    AVPixelFormat format;
    YuvLayout layout;
    bool fullRange;  // the deprecated "J" formats are full range whatever the frame says
};

// A format missing here goes to libswscale. A new row needs its layout handled in
// convertWithLibyuv and a matching planeCount, which decides how many plane pointers are checked
// before libyuv reads them.
constexpr LibyuvFormat kLibyuvFormats[] = {
    {AV_PIX_FMT_YUV420P, YuvLayout::I420, false},  {AV_PIX_FMT_YUVJ420P, YuvLayout::I420, true},
    {AV_PIX_FMT_YUV422P, YuvLayout::I422, false},  {AV_PIX_FMT_YUVJ422P, YuvLayout::I422, true},
    {AV_PIX_FMT_YUV444P, YuvLayout::I444, false},  {AV_PIX_FMT_YUVJ444P, YuvLayout::I444, true},
    {AV_PIX_FMT_NV12, YuvLayout::NV12, false},     {AV_PIX_FMT_NV21, YuvLayout::NV21, false},
};

const LibyuvFormat* findLibyuvFormat(int format) {
    for (const auto& entry : kLibyuvFormats)
        if (entry.format == format) return &entry;
    return nullptr;
}

// An unspecified range counts as limited: only the format itself or an explicit JPEG flag selects
// full range.
bool isFullRange(const AVFrame& frame, bool formatIsFullRange) {
    return formatIsFullRange || frame.color_range == AVCOL_RANGE_JPEG;
}

// libyuv writes ABGR (R, G, B, A in memory) through its ARGB kernels with U and V
// swapped and the mirrored "Yvu" coefficients.
int convertWithLibyuv(const AVFrame& frame, const LibyuvFormat& format, unsigned char* dst, int dstStride) {
    const libyuv::YuvConstants* constants =
        isFullRange(frame, format.fullRange) ? &libyuv::kYvuJPEGConstants : &libyuv::kYvuI601Constants;
    const uint8_t* const* p = frame.data;
    const int* s = frame.linesize;
    const int w = frame.width, h = frame.height;
    switch (format.layout) {
        case YuvLayout::I420:
            // Planes 2 and 1 change places, so V goes in as U and U as V. Together with the Yvu
            // constants this puts R first in memory; changing only one of the two would give wrong
            // colours.
            return libyuv::I420ToARGBMatrix(p[0], s[0], p[2], s[2], p[1], s[1], dst, dstStride, constants, w, h);
        case YuvLayout::I422:
            return libyuv::I422ToARGBMatrix(p[0], s[0], p[2], s[2], p[1], s[1], dst, dstStride, constants, w, h);
        case YuvLayout::I444:
            return libyuv::I444ToARGBMatrix(p[0], s[0], p[2], s[2], p[1], s[1], dst, dstStride, constants, w, h);
        case YuvLayout::NV12:  // interleaved UV read as VU
            return libyuv::NV21ToARGBMatrix(p[0], s[0], p[1], s[1], dst, dstStride, constants, w, h);
        case YuvLayout::NV21:
            return libyuv::NV12ToARGBMatrix(p[0], s[0], p[1], s[1], dst, dstStride, constants, w, h);
    }
    return -1;
}

// A negative line size is a bottom-up picture; libyuv and libswscale step rows by it either way.
bool hasPlanes(const AVFrame& frame, int count) {
    for (int i = 0; i < count; ++i)
        if (!frame.data[i] || frame.linesize[i] == 0) return false;
    return true;
}

// NV12 and NV21 hold luma in one plane and both chroma components interleaved in a second; the
// other layouts use three.
int planeCount(YuvLayout layout) { return layout == YuvLayout::NV12 || layout == YuvLayout::NV21 ? 2 : 3; }

const char* formatName(int format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "unknown";
}

}  // namespace

bool PictureConverter::convertToRgba(const AVFrame& frame, unsigned char* dst, int dstStride) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    if (const LibyuvFormat* format = findLibyuvFormat(frame.format)) {
        if (!hasPlanes(frame, planeCount(format->layout))) return false;
        return convertWithLibyuv(frame, *format, dst, dstStride) >= 0;
    }
    return convertWithSwscale(frame, dst, dstStride);
}

bool PictureConverter::convertWithSwscale(const AVFrame& frame, unsigned char* dst, int dstStride) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (format == AV_PIX_FMT_NONE || !sws_isSupportedInput(format)) return false;
    if (!hasPlanes(frame, av_pix_fmt_count_planes(format))) return false;
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    // A context fits one input format, size and range, so a change in any of them rebuilds it.
    // After a failed build m_sws is null, so the next picture tries again.
    if (!m_sws || format != m_swsFormat || frame.width != m_swsWidth || frame.height != m_swsHeight ||
        fullRange != m_swsFullRange) {
        m_sws.reset(sws_getContext(frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!m_sws) return false;
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // The "J" formats already carry full range; only flagged pictures need telling.
        if (fullRange) sws_setColorspaceDetails(m_sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        m_swsFormat = format;
        m_swsWidth = frame.width;
        m_swsHeight = frame.height;
        m_swsFullRange = fullRange;
    }
    uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {dstStride, 0, 0, 0};
    // sws_scale returns the number of rows written; fewer than the picture's height counts as a
    // failure.
    return sws_scale(m_sws.get(), frame.data, frame.linesize, 0, frame.height, dstPlanes, dstStrides) == frame.height;
}

std::shared_ptr<WrapRgba> PictureConverter::convert(const AVFrame& frame, int rotationDegrees) {
    const int width = frame.width, height = frame.height;
    // Widening to size_t before multiplying keeps large pictures from overflowing int. A zero or
    // negative side gives 0 bytes, hence null data and the failure path below; 1920x1080 gives
    // 8294400.
    const size_t bytes = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4;
    std::shared_ptr<unsigned char> data(bytes ? new (std::nothrow) unsigned char[bytes] : nullptr,
                                        std::default_delete<unsigned char[]>());
    bool converted = false;
    const bool sideways = rotationDegrees == 90 || rotationDegrees == 270;
    if (data && rotationDegrees == 0) {
        converted = convertToRgba(frame, data.get(), width * 4);
    } else if (data) {
        // The rotation reads and writes different buffers, so the unrotated picture goes to a
        // temporary one first. Both need the same byte count, since turning only exchanges the
        // sides.
        std::unique_ptr<unsigned char[]> stored(new (std::nothrow) unsigned char[bytes]);
        converted = stored && convertToRgba(frame, stored.get(), width * 4);
        // A 1920x1080 picture turned by 90 degrees becomes 1080x1920: its destination rows take
        // 1080 * 4 = 4320 bytes, while the source rows stay at 7680.
        const int uprightWidth = sideways ? height : width;
        // libyuv's RotationMode values are the degrees themselves, which is why the cast works.
        converted = converted && libyuv::ARGBRotate(stored.get(), width * 4, data.get(), uprightWidth * 4, width,
                                                    height, static_cast<libyuv::RotationMode>(rotationDegrees)) == 0;
    }
    if (!converted) {
        LOGE("Convert yuv failed");
        LOGD("unconverted picture pix_fmt:%s size:%dx%d", formatName(frame.format), width, height);
        return nullptr;
    }
    auto picture = std::make_shared<WrapRgba>(std::move(data), 0, sideways ? height : width, sideways ? width : height);
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    // A format without a descriptor is treated as not opaque.
    picture->opaque = described && !(described->flags & AV_PIX_FMT_FLAG_ALPHA);
    return picture;
}
