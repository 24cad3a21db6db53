#pragma once

#include <memory>

// What the controller records through. Reading back frames and scaling them live
// above the core (the scene's read-back, the recording scaler), so the controller
// owns one of these and knows nothing else of them.
class Recorder {
public:
    virtual ~Recorder() = default;
    // Host thread: begins a recording of width x height frames in colorFormat (19
    // planar, 21 semi-planar). False, with nothing recording, when the format or the
    // sizes are refused.
    virtual bool start(int width, int height, int colorFormat) = 0;
    // Host thread; also when nothing records.
    virtual void stop() = 0;
    // Main (GL) thread: reads back the current frame and queues it stamped playTimeMs.
    virtual void capture(long long playTimeMs) = 0;
    // Host thread: waits up to 1 s for the next converted frame; without one, data
    // and pts are left as they were.
    virtual void takeFrame(std::shared_ptr<unsigned char>& data, long long& pts) = 0;
};
