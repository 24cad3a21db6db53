#pragma once

// The player's callbacks to a Java host: the static methods of its player-controller class.
#include <jni.h>

namespace JavaCallbacks {

// JNI class path of the host's player controller; the host's package is its own.
extern const char* const kPlayerControllerClass;

// From JNI_OnLoad on, the player's callbacks also go to the Java host.
void install();

// A Java exception thrown by a host callback must not reach the next JNI call:
// cleared here, and logged (WARNING) with the callback's name. The calling thread's env.
void clearCallbackException(JNIEnv* env, const char* callback);

}  // namespace JavaCallbacks
