// Natives of com.tavo.stagekit.StagekitPlayerController: the player, forwarded to
// the exported API. Any host thread. The player's callbacks are in jni/JavaCallbacks.
#include <jni.h>

#include "TavoInterface.h"
#include "common/Boundary.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"

namespace {

// Copies a Java string into a std::string, so the exported API is handed no JNI reference.
std::string utf8(JNIEnv* env, jstring text) { return engine::JniHelper::jstring2string(env, text); }

}  // namespace

extern "C" {

// Sets the player's data source from three Java strings, raising the log level first so that the
// loading itself is logged at that level.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetParams(JNIEnv* env, jclass,
                                                                                      jstring filepath,
                                                                                      jstring jsonContent,
                                                                                      jstring capPath) try {
    // The bridge's own level, not the host's choice: it does not show the log on standard error.
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    // The two false flags are the ones nativeSetParams1 leaves to the host, so this equals calling
    // that with noTitle and noTail both false.
    return TavoSetDataSource(utf8(env, filepath), utf8(env, jsonContent), utf8(env, capPath), false, false);
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

// As nativeSetParams, but the host chooses the two flags.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetParams1(
    JNIEnv* env, jclass, jstring filepath, jstring jsonContent, jstring capPath, jboolean noTitle,
    jboolean noTail) try {
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    // jboolean is an 8-bit integer; comparing with JNI_FALSE turns it into a bool, with any
    // non-zero value counting as true.
    return TavoSetDataSource(utf8(env, filepath), utf8(env, jsonContent), utf8(env, capPath), noTitle != JNI_FALSE,
                             noTail != JNI_FALSE);
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativePlay(JNIEnv*, jclass,
                                                                                  jboolean useCamera) try {
    TavoPlay(useCamera != JNI_FALSE);
} catch (...) {
    // A native without a return value has no way to report the failure, so the Java caller sees a
    // normal return.
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativePause(JNIEnv*, jclass) try {
    TavoPause();
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeResume(JNIEnv*, jclass) try {
    TavoResume();
} catch (...) {
    failedAtBoundary(__func__);
}

// Passes the 64-bit position on and returns TavoSeek's result as it is; a caught exception becomes
// -1.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSeek(JNIEnv*, jclass, jlong ms) try {
    return TavoSeek(ms);
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

// Seeks by id instead of by time, with the same -1 for a caught exception.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSeekId(JNIEnv*, jclass, jint id) try {
    return TavoSeekId(id);
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeStop(JNIEnv*, jclass) try {
    TavoStop();
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetCurrentPlayTime(JNIEnv*, jclass) try {
    return TavoGetCurrentPlayTime();
} catch (...) {
    // This 0 looks the same to the host as a genuine play time of 0.
    return failedAtBoundary(__func__, jlong{0});
}

// As with the play time, 0 may be the real value or a caught exception.
JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetDuration(JNIEnv*, jclass) try {
    return TavoGetDuration();
} catch (...) {
    return failedAtBoundary(__func__, jlong{0});
}

// Lets the host ask for the state as a plain int; JavaCallbacks pushes state changes the other
// way, through setPlayState.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetPlayerState(JNIEnv*, jclass) try {
    return TavoGetPlayerState();
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

JNIEXPORT jstring JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetLibVersion(JNIEnv* env, jclass) try {
    // The new local reference is returned without being deleted, because the VM hands it to the
    // Java caller and frees it afterwards.
    return engine::JniHelper::newStringUTF(env, TavoGetVersion());
} catch (...) {
    // An empty jstring is a null pointer, so the host gets null instead of a version.
    return failedAtBoundary(__func__, jstring{});
}

// The level goes on unchecked; this bridge does no range test of its own.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetLogLevel(JNIEnv*, jclass,
                                                                                         jint level) try {
    TavoSetLogLevel(level);
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetLogFilePath(JNIEnv* env, jclass,
                                                                                            jstring path) try {
    TavoSetLogFilePath(utf8(env, path));
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
