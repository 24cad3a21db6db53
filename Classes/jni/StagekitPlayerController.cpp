// Natives of com.tavo.stagekit.StagekitPlayerController: the player, forwarded to
// the exported API. Any host thread. The player's callbacks are in jni/JavaCallbacks.
#include <jni.h>

#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"

namespace {

std::string utf8(JNIEnv* env, jstring text) { return engine::JniHelper::jstring2string(env, text); }

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetParams(JNIEnv* env, jclass,
                                                                                      jstring filepath,
                                                                                      jstring jsonContent,
                                                                                      jstring capPath) {
    // The bridge's own level, not the host's choice: it does not show the log on standard error.
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    return TavoSetDataSource(utf8(env, filepath), utf8(env, jsonContent), utf8(env, capPath), false, false);
}

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetParams1(
    JNIEnv* env, jclass, jstring filepath, jstring jsonContent, jstring capPath, jboolean noTitle, jboolean noTail) {
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    return TavoSetDataSource(utf8(env, filepath), utf8(env, jsonContent), utf8(env, capPath), noTitle != JNI_FALSE,
                             noTail != JNI_FALSE);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativePlay(JNIEnv*, jclass,
                                                                                  jboolean useCamera) {
    TavoPlay(useCamera != JNI_FALSE);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativePause(JNIEnv*, jclass) { TavoPause(); }

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeResume(JNIEnv*, jclass) { TavoResume(); }

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSeek(JNIEnv*, jclass, jlong ms) {
    return TavoSeek(ms);
}

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSeekId(JNIEnv*, jclass, jint id) {
    return TavoSeekId(id);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeStop(JNIEnv*, jclass) { TavoStop(); }

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetCurrentPlayTime(JNIEnv*, jclass) {
    return TavoGetCurrentPlayTime();
}

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetDuration(JNIEnv*, jclass) {
    return TavoGetDuration();
}

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetPlayerState(JNIEnv*, jclass) {
    return TavoGetPlayerState();
}

JNIEXPORT jstring JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeGetLibVersion(JNIEnv* env, jclass) {
    return engine::JniHelper::newStringUTF(env, TavoGetVersion());
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetLogLevel(JNIEnv*, jclass,
                                                                                         jint level) {
    TavoSetLogLevel(level);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitPlayerController_nativeSetLogFilePath(JNIEnv* env, jclass,
                                                                                            jstring path) {
    TavoSetLogFilePath(utf8(env, path));
}

}  // extern "C"
