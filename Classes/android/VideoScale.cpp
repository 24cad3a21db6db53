/*
 * Turns captured bottom-up RGBA frames into the encoder's YUV layout on a thread of its own.
 * inputRawdata queues a frame with its time; run flips it, scales it if the sizes differ, lets the
 * subclass's changeRawDataFormat convert it and queues the result for outputRawData. Both queues
 * drop new frames when full, so a slow consumer never blocks the capturing side. startScale
 * launches the thread, and stopScale joins it before emptying the queues.
 */
#include "android/VideoScale.h"

#include <cstring>

#include "common/TavoLog.h"
#include "engine/base/NamedThread.h"
#include "engine/render/ReadBack.h"
#include "libyuv/convert.h"
#include "libyuv/convert_from_argb.h"
#include "libyuv/scale_argb.h"

namespace {
constexpr size_t kRgbaBytes = 4;
}

VideoScale::VideoScale(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int /*colorFormat*/)
    : m_nSrcWidth(srcWidth),
      m_nSrcHeight(srcHeight),
      m_nDstWidth(dstWidth),
      m_nDstHeight(dstHeight),
      m_pInputQueue(std::make_shared<VideoQueue>(kQueueCapacity)),
      m_pOutputQueue(std::make_shared<VideoQueue>(kQueueCapacity)) {}

VideoScale::~VideoScale() { stopIfRunning(); }

// Does nothing when the thread never started or was already joined, so it can follow an explicit
// stopScale. A subclass needs the thread ended before its own part is destroyed, since run calls
// its override.
void VideoScale::stopIfRunning() {
    if (m_thread.joinable()) stopScale();
}

bool VideoScale::startScale() {
    // Only the target must be even, because its chroma planes are halved both ways; the source may
    // be odd.
    if (m_nSrcWidth <= 0 || m_nSrcHeight <= 0 || m_nDstWidth <= 0 || m_nDstHeight <= 0 || m_nDstWidth % 2 != 0 ||
        m_nDstHeight % 2 != 0) {
        LOGE("refuse to scale %d x %d to %d x %d: sizes must be positive and the target even", m_nSrcWidth,
             m_nSrcHeight, m_nDstWidth, m_nDstHeight);
        return false;
    }
    if (m_thread.joinable()) return true;
    // Set before the thread starts, or run could read false and leave at once. m_bNeedScale is
    // read there too.
    m_bRunning = true;
    m_bNeedScale = m_nSrcWidth != m_nDstWidth || m_nSrcHeight != m_nDstHeight;
    m_thread = engine::startNamedThread("scale", [this] { run(); });
    return true;
}

void VideoScale::inputRawdata(std::shared_ptr<unsigned char> rgba, long long pts) {
    m_pInputQueue->insertElem(std::make_shared<TavoVideoInfo>(std::move(rgba), pts));
}

void VideoScale::outputRawData(std::shared_ptr<unsigned char>& data, long long& pts) {
    std::shared_ptr<TavoVideoInfo> frame;
    m_pOutputQueue->getElem(frame);
    // Nothing came within the queue's wait: data and pts keep the caller's values.
    if (!frame) return;
    data = frame->data;
    pts = frame->pts;
    LOGI("get video pts:%lld", pts);
}

void VideoScale::stopScale() {
    m_bRunning = false;
    // The null frame wakes a thread waiting for input. If the queue is full it is dropped, but
    // then the thread is not waiting and sees the flag after its current frame.
    m_pInputQueue->insertElem(nullptr);
    if (m_thread.joinable()) m_thread.join();
    // Emptied only after the join, when run can add nothing more.
    m_pInputQueue->clean();
    m_pOutputQueue->clean();
    LOGI("clean video queue sources");
}

std::shared_ptr<unsigned char> VideoScale::allocFrame(size_t sizeBytes) {
    // The array deleter is needed because a shared_ptr to a single element type would otherwise
    // call delete on memory from new[].
    return std::shared_ptr<unsigned char>(new unsigned char[sizeBytes], std::default_delete<unsigned char[]>());
}

std::shared_ptr<unsigned char> VideoScale::upright(const std::shared_ptr<unsigned char>& bottomUp) const {
    auto out = allocFrame(static_cast<size_t>(m_nSrcWidth) * m_nSrcHeight * kRgbaBytes);
    engine::flipRgbaRows(bottomUp.get(), out.get(), m_nSrcWidth, m_nSrcHeight);
    return out;
}

std::shared_ptr<unsigned char> VideoScale::scale(std::shared_ptr<unsigned char> rgba) {
    auto out = allocFrame(static_cast<size_t>(m_nDstWidth) * m_nDstHeight * kRgbaBytes);
    // Every byte is filtered alike, so the R, G, B, A order carries through.
    libyuv::ARGBScale(rgba.get(), m_nSrcWidth * static_cast<int>(kRgbaBytes), m_nSrcWidth, m_nSrcHeight, out.get(),
                      m_nDstWidth * static_cast<int>(kRgbaBytes), m_nDstWidth, m_nDstHeight, libyuv::kFilterLinear);
    return out;
}

std::shared_ptr<unsigned char> VideoScale::changeRawDataFormat(std::shared_ptr<unsigned char> rgba) { return rgba; }

void VideoScale::run() {
    LOGI("run scale thread");
    while (m_bRunning) {
        std::shared_ptr<TavoVideoInfo> frame;
        m_pInputQueue->getElem(frame);
        // Null after an idle second or from stopScale; either way the loop goes back to test
        // m_bRunning.
        if (!frame || !frame->data) continue;
        auto picture = upright(frame->data);
        if (m_bNeedScale) picture = scale(picture);
        m_pOutputQueue->insertElem(std::make_shared<TavoVideoInfo>(changeRawDataFormat(picture), frame->pts));
    }
    LOGI("exit scale thread");
}

std::shared_ptr<unsigned char> VideoScale2YUV420Planar::changeRawDataFormat(std::shared_ptr<unsigned char> rgba) {
    LOGD("ABGRToI420");
    const int w = m_nDstWidth, h = m_nDstHeight;
    // A 4 x 4 picture takes 24 bytes: 16 of Y, then U at offset 16 and V at offset 20, 4 bytes
    // each.
    auto out = allocFrame(static_cast<size_t>(w) * h * 3 / 2);
    unsigned char* y = out.get();
    unsigned char* u = y + static_cast<size_t>(w) * h;
    unsigned char* v = u + static_cast<size_t>(w / 2) * (h / 2);
    // libyuv's ABGR is R, G, B, A in memory: the captured order.
    libyuv::ABGRToI420(rgba.get(), w * static_cast<int>(kRgbaBytes), y, w, u, w / 2, v, w / 2, w, h);
    return out;
}

std::shared_ptr<unsigned char> VideoScale2YUV420SemiPlanar::changeRawDataFormat(
    std::shared_ptr<unsigned char> rgba) {
    const int w = m_nDstWidth, h = m_nDstHeight;
    auto out = allocFrame(static_cast<size_t>(w) * h * 3 / 2);
    unsigned char* y = out.get();
    // The chroma row stride is w, as w / 2 pairs take two bytes each: for 4 x 4, two rows of 4
    // bytes from offset 16.
    unsigned char* uv = y + static_cast<size_t>(w) * h;
    // Read as ABGR (R, G, B, A in memory); ARGB would swap red and blue. Encoders given
    // COLOR_FormatYUV420SemiPlanar read the chroma pairs U first (NV12).
    libyuv::ABGRToNV12(rgba.get(), w * static_cast<int>(kRgbaBytes), y, w, uv, w, w, h);
    return out;
}
