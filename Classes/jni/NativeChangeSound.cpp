// Natives of com.tavo.stagekit.NativeChangeSound: the voice changer behind a handle
// (the transcoder's address, owned by the Java side until nativeChangeSoundRelease;
// 0 = none), and its "changeSoundFinish" callback from the transcoder's thread.
#include <jni.h>

#include <string>
#include <vector>

#include "android/audio/AudioTranscode.h"
#include "common/Boundary.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"
#include "jni/JavaCallbacks.h"

namespace {

// The host's speed (1 = unchanged, 0.5 = half, 2 = double) as the voice changer's
// tempo change in percent: 0.5 gives -25, 0.8 -10, 2 100, and exactly 1 stays 1.
double speedToTempoChange(double speed) {
    if (speed < 1) return (speed - 1) * 50;
    if (speed > 1) return speed * 100 / 2;
    return 1;
}

// Transcoder thread, once per file.
void changeSoundResult(bool ok, long long durationMs, std::string& path) {
    JNIEnv* env = engine::JniHelper::getEnv();
    if (!env) {
        LOGE("Failed to get JNIEnv");
        return;
    }
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, HostObjects::kChangeSoundClass, "changeSoundFinish",
                                                "(ZJLjava/lang/String;)V"))
        return;
    jstring text = engine::JniHelper::newStringUTF(env, path);
    env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jboolean>(ok), static_cast<jlong>(durationMs),
                              text);
    JavaCallbacks::clearCallbackException(env, "changeSoundFinish");
    env->DeleteLocalRef(info.classID);
    if (text) env->DeleteLocalRef(text);
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_NativeChangeSound_nativeChangeSound(JNIEnv* env, jclass,
                                                                                   jobjectArray files, jdouble pitch,
                                                                                   jdouble speed) try {
    std::vector<std::string> paths;
    const jsize count = files ? env->GetArrayLength(files) : 0;
    for (jsize i = 0; i < count; ++i) {
        jobject item = env->GetObjectArrayElement(files, i);
        std::string path;
        if (HostObjects::readFilePath(env, item, path)) {
            LOGD("will change sound file:%s", path.c_str());
            paths.push_back(std::move(path));
        }
        if (item) env->DeleteLocalRef(item);
    }
    const double tempo = speedToTempoChange(speed);
    LOGD("change sound pitch:%.2f tempo:%.2f", pitch, tempo);
    auto* transcoder = new AudioTranscode(paths, static_cast<float>(pitch), static_cast<float>(tempo));
    transcoder->start(changeSoundResult);
    return HostObjects::toHandle(transcoder);
} catch (...) {
    return failedAtBoundary(__func__, jlong{0});
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeChangeSound_nativeChangeSoundRelease(JNIEnv*, jclass,
                                                                                         jlong handle) try {
    delete HostObjects::fromHandle<AudioTranscode>(handle);  // waits for the worker
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
