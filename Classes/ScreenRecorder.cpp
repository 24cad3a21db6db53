/*
 * Feeds drawn frames to a scaler that converts them to the colour format and size asked for, and
 * registers itself with the controller at load. The lock covers just the scaler pointer: capture
 * and takeFrame copy it and then work unlocked.
 */
#include "ScreenRecorder.h"

#include "PixelsCapture.h"
#include "android/VideoScale.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"

namespace {
// Android's media-codec colour formats.
constexpr int kColorFormatPlanar = 19;
constexpr int kColorFormatSemiPlanar = 21;

// The controller records through the screen from library load on.
[[maybe_unused]] const bool g_installedAtLoad =
    (StagePlayerController::getInstance()->setRecorder(std::make_shared<ScreenRecorder>()), true);
}  // namespace

// The source size comes from PixelsCapture, so initCapture must have run. The old scaler is
// stopped first, so a failed start leaves none in place.
bool ScreenRecorder::start(int width, int height, int colorFormat) {
    stop();
    PixelsCapture* capture = PixelsCapture::getCaptureInstance();
    const int srcWidth = capture->getWidth();
    const int srcHeight = capture->getHeight();
    std::shared_ptr<VideoScale> scaler;
    if (colorFormat == kColorFormatPlanar) {
        scaler = std::make_shared<VideoScale2YUV420Planar>(srcWidth, srcHeight, width, height, colorFormat);
    } else if (colorFormat == kColorFormatSemiPlanar) {
        scaler = std::make_shared<VideoScale2YUV420SemiPlanar>(srcWidth, srcHeight, width, height, colorFormat);
    } else {
        LOGE("record color format %d not supported", colorFormat);
        return false;
    }
    // A scaler that refuses the sizes would never hand out a frame.
    if (!scaler->startScale()) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pVideoScale = std::move(scaler);
    return true;
}

void ScreenRecorder::stop() {
    std::shared_ptr<VideoScale> scaler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Moving the pointer out leaves it null, so a second stop does nothing, and stopScale runs
        // without holding up other users of the lock.
        scaler = std::move(m_pVideoScale);
    }
    if (scaler) scaler->stopScale();
}

void ScreenRecorder::capture(long long playTimeMs) {
    // The pixels are read back only when a scaler exists.
    if (const std::shared_ptr<VideoScale> current = scaler())
        current->inputRawdata(PixelsCapture::getCaptureInstance()->capturePixels(), playTimeMs);
}

void ScreenRecorder::takeFrame(std::shared_ptr<unsigned char>& data, long long& pts) {
    // Without a scaler, data and pts keep the caller's values.
    if (const std::shared_ptr<VideoScale> current = scaler()) current->outputRawData(data, pts);
}

std::shared_ptr<VideoScale> ScreenRecorder::scaler() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pVideoScale;
}
