#pragma once

#include <functional>

// What a video item drives: one playing media source. All operations are
// called from the engine's main thread, except that the core thread also calls
// stop and seek directly when the player stops or seeks.
class IPlayerCtrl {
public:
    // Called synchronously by a successful start with the upright picture size in pixels.
    using SizeCallback = std::function<void(int width, int height)>;

    virtual void start(SizeCallback onStarted) = 0;
    virtual void stop() = 0;
    virtual void seek(long long ms) = 0;
    virtual void puase() = 0;
    virtual void resume() = 0;

protected:
    // Never deleted through this interface, so no virtual destructor.
    ~IPlayerCtrl() = default;
};
