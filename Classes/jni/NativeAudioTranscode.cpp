// Natives of com.tavo.stagekit.NativeAudioTranscode: the push resampler behind a
// handle (the resampler's address, owned by the Java side from init to
// endResample; 0 = none). One host thread per handle.
#include <jni.h>

#include "android/audio/AudioResample.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

namespace {

AudioResample* resampler(jlong handle) { return reinterpret_cast<AudioResample*>(handle); }

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativeInitResampler(
    JNIEnv* env, jclass, jstring mp3Path, jstring wavPath, jint inChannels, jint inSampleRate, jint inSampleFormat,
    jint outChannels, jint outSampleRate, jint outSampleFormat, jfloat volume) {
    LOGI("nativeInitResampler");
    auto* created = new AudioResample();
    created->initResample(engine::JniHelper::jstring2string(env, mp3Path),
                          engine::JniHelper::jstring2string(env, wavPath), inChannels, inSampleRate, inSampleFormat,
                          outChannels, outSampleRate, outSampleFormat, volume);
    return reinterpret_cast<jlong>(created);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioData(JNIEnv* env, jclass,
                                                                                       jlong handle, jbyteArray data,
                                                                                       jint length, jfloat volume) {
    if (!handle || !data) return;
    const auto bytes = static_cast<int>(HostObjects::boundedCount(length, env->GetArrayLength(data)));
    jbyte* elements = env->GetByteArrayElements(data, nullptr);
    if (!elements) return;
    resampler(handle)->pushAudioData(reinterpret_cast<unsigned char*>(elements), bytes, volume);
    env->ReleaseByteArrayElements(data, elements, 0);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioDataShort(
    JNIEnv* env, jclass, jlong handle, jshortArray data, jint count, jfloat volume) {
    if (!handle || !data) return;
    const auto samples = static_cast<int>(HostObjects::boundedCount(count, env->GetArrayLength(data)));
    jshort* elements = env->GetShortArrayElements(data, nullptr);
    if (!elements) return;
    resampler(handle)->pushAudioData(elements, samples, volume);
    env->ReleaseShortArrayElements(data, elements, 0);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioDataBF(JNIEnv* env, jclass,
                                                                                         jlong handle, jobject data,
                                                                                         jint length, jfloat volume) {
    if (!handle || !data) return;
    auto* address = static_cast<unsigned char*>(env->GetDirectBufferAddress(data));
    if (!address) return;  // not a direct buffer
    const auto bytes = static_cast<int>(HostObjects::boundedCount(length, env->GetDirectBufferCapacity(data)));
    resampler(handle)->pushAudioData(address, bytes, volume);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_endResample(JNIEnv*, jclass, jlong handle) {
    if (!handle) return;
    AudioResample* ending = resampler(handle);
    ending->end();
    delete ending;
}

}  // extern "C"
