#pragma once

// Static Java methods of the host's player-controller class. Each looks the class
// and method up on every call and returns silently when either is missing (or
// when no Java VM is loaded).
#include <jni.h>

#include <string>

namespace HostCallbacks {

// A native host (the command-line program, tests) receives the same four
// callbacks through a listener; the Java host through its static methods.
class HostListener {
public:
    virtual ~HostListener() = default;
    virtual void onPlayState(int) {}
    virtual void onCurrentTime(long long) {}
    virtual void onCurrentPlayId(int) {}
    virtual void onScreenPngFilePath(const std::string&) {}
};

// The listener must outlive its registration; pass nullptr to remove it.
void setNativeListener(HostListener* listener);

// JNI class path of the host's player controller; the host's package is its own.
extern const char* const kPlayerControllerClass;

void setPlayerState(int state);
void setCurrentTime(long long ms);
void setCurrentPlayId(int id);
void setScreenPngFilePath(const char* path);

// A Java exception thrown by a host callback must not reach the next JNI call:
// cleared here, and logged (WARNING) with the callback's name. The calling thread's env.
void clearCallbackException(JNIEnv* env, const char* callback);

}  // namespace HostCallbacks
