/*
 * Turns decoded frames into RGBA pictures on its own thread, between two bounded queues. putFrame
 * stamps each frame with the current serial, convert copies the stamp to the picture, and the
 * getters hand out only pictures whose stamp is still current. Raising the serial therefore voids
 * whatever is still under way. Two counters, frames accepted and frames finished, tell whether
 * work is left.
 */
#include "player/ColorConvert.h"

#include <algorithm>
#include <chrono>

#include "common/TavoLog.h"
#include "engine/base/NamedThread.h"

ColorConvert::ColorConvert(int width, int height, int rotationDegrees, bool waitForRoom)
    : m_nWidth(width),
      m_nHeight(height),
      m_nRotation(rotationDegrees),
      m_bWaitForRoom(waitForRoom),
      m_frameQueue(std::make_shared<VideoSafeQueue<std::shared_ptr<WrapAVFrame>>>(kQueueCapacity)),
      m_pictureQueue(std::make_shared<VideoSafeQueue<std::shared_ptr<WrapRgba>>>(kQueueCapacity)) {
    LOGD("ColorConvert width:%d height:%d", width, height);
}

ColorConvert::~ColorConvert() {
    // A converter destroyed without stopConvert must not leave a joinable thread.
    stopConvert();
    LOGD("destruct ColorConvert");
}

void ColorConvert::startConvert() {
    if (m_bRunning) return;
    // Set before the thread starts, because run leaves its loop as soon as it reads false.
    m_bRunning = true;
    m_thread = engine::startNamedThread("convert", [this] { run(); });
}

void ColorConvert::closeQueues() {
    m_frameQueue->close();
    m_pictureQueue->close();
}

void ColorConvert::stopConvert() {
    m_bRunning = false;
    if (m_bWaitForRoom) closeQueues();  // a conversion waiting for room gives up
    if (m_thread.joinable()) m_thread.join();
    // Comes after the join, so the conversion thread cannot queue another picture behind the
    // cleaning.
    cleanCache();
}

bool ColorConvert::putFrame(std::shared_ptr<WrapAVFrame> frame) {
    frame->m_uSerial = m_uSerial.load();
    // Counted first, so the converter never finishes a picture that is not yet counted.
    m_nAccepted++;
    if (m_bWaitForRoom ? m_frameQueue->insertElemWhenRoom(std::move(frame)) : m_frameQueue->insertElem(std::move(frame)))
        return true;
    // A refused frame will not reach convert, so its count is taken back; otherwise isIdle would
    // stay false.
    m_nAccepted--;
    return false;
}

bool ColorConvert::getConvertedFrame(std::shared_ptr<WrapRgba>& picture) {
    std::shared_ptr<WrapRgba> next;
    while (m_pictureQueue->getElem(next)) {
        if (next->serial == m_uSerial.load()) {
            picture = std::move(next);
            return true;
        }
    }
    return false;
}

bool ColorConvert::waitConvertedFrame(std::shared_ptr<WrapRgba>& picture, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Worked out anew on each pass, so outdated pictures that are skipped do not lengthen the
        // total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::shared_ptr<WrapRgba> next;
        if (!m_pictureQueue->waitElem(next, static_cast<int>(std::max<long long>(left.count(), 0)))) return false;
        if (next->serial == m_uSerial.load()) {
            picture = std::move(next);
            return true;
        }
    }
}

void ColorConvert::getConvertedData(std::shared_ptr<unsigned char>& data, long long& pts) {
    std::shared_ptr<WrapRgba> picture;
    if (!getConvertedFrame(picture)) return;
    data = picture->data;
    pts = picture->pts;
}

void ColorConvert::cleanCache() {
    LOGI("cleanCache");
    // Raised before the queues are emptied: a picture in conversion at this moment may still be
    // queued afterwards, but it carries the old serial and the getters drop it.
    m_uSerial++;
    // Removed frames count as finished. With 5 accepted, 2 finished, 2 queued and 1 in conversion,
    // this gives 4, and the end of that conversion makes it 5, which is idle.
    m_nFinished += m_frameQueue->clean();
    m_pictureQueue->clean();
}

bool ColorConvert::convert() {
    std::shared_ptr<WrapAVFrame> decoded;
    // The wait is bounded so that run gets to look at m_bRunning again when no frames arrive.
    if (!m_frameQueue->waitElem(decoded, kIdleWaitMs)) return false;
    const AVFrame& frame = *decoded->m_pFrame;
    if (frame.width != m_nWidth || frame.height != m_nHeight)
        LOGD("picture size %dx%d differs from stream size %dx%d", frame.width, frame.height, m_nWidth, m_nHeight);
    std::shared_ptr<WrapRgba> picture = m_converter.convert(frame, m_nRotation);
    if (picture) {
        picture->pts = frame.pts;
        // Taken from the frame, not from m_uSerial, which may have been raised during the
        // conversion.
        picture->serial = decoded->m_uSerial;
        picture->seekEpoch = decoded->m_uSeekEpoch;
        LOGD("insert converted frame pts:%lld", static_cast<long long>(picture->pts));
        const bool queued = m_bWaitForRoom ? m_pictureQueue->insertElemWhenRoom(std::move(picture))
                                           : m_pictureQueue->insertElem(std::move(picture));
        if (!queued) LOGW("insert converted frame to queue failed");
    }  // else logged by the converter; the picture is skipped
    // Counted after queueing, and for failed pictures too, so once isIdle is true the last picture
    // is already there to be fetched.
    m_nFinished++;
    return true;
}

void ColorConvert::run() {
    LOGD("ColorConvert begin");
    while (m_bRunning) convert();
    LOGD("ColorConvert exit");
}
