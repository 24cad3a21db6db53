#pragma once

#include <memory>
#include <mutex>

#include "core/Recorder.h"

class VideoScale;

// The player's recorder: frames read back by PixelsCapture, converted for the
// host's encoder by a recording scaler that exists while a recording runs.
// Installed in the controller when the library loads.
class ScreenRecorder : public Recorder {
public:
    bool start(int width, int height, int colorFormat) override;
    void stop() override;
    void capture(long long playTimeMs) override;
    void takeFrame(std::shared_ptr<unsigned char>& data, long long& pts) override;

private:
    std::shared_ptr<VideoScale> scaler();

    // Guarded by m_lock; the frame driver and the host's pull work on copies.
    std::shared_ptr<VideoScale> m_pVideoScale;
    std::mutex m_lock;
};
