#pragma once

// The four player callbacks to the host. Each goes to the native listener (the
// command-line program, tests) and then to the host bridge (the Java host's static
// methods, installed by the JNI bridge when a Java VM loads the library).
#include <string>

namespace HostCallbacks {

class HostListener {
public:
    virtual ~HostListener() = default;
    virtual void onPlayState(int) {}
    virtual void onCurrentTime(long long) {}
    virtual void onCurrentPlayId(int) {}
    virtual void onScreenPngFilePath(const std::string&) {}
};

// Each listener must outlive its registration; pass nullptr to remove it.
void setNativeListener(HostListener* listener);
void setHostBridge(HostListener* bridge);

void setPlayerState(int state);
void setCurrentTime(long long ms);
void setCurrentPlayId(int id);
void setScreenPngFilePath(const char* path);

}  // namespace HostCallbacks
