// Natives of com.tavo.stagekit.NativeEncodeMp3: a stand-alone MP3 encoder behind a
// handle (the encoder's address; 0 = none). One host thread at a time per handle.
#include <jni.h>

#include "android/audio/Mp3Encoder.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

namespace {

Mp3Encoder* encoder(jlong handle) { return reinterpret_cast<Mp3Encoder*>(handle); }

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativePrepareMp3Encoder(
    JNIEnv* env, jclass, jint inSampleRate, jint channels, jint outSampleRate, jint bitrate, jint quality,
    jstring path) {
    auto* created = new Mp3Encoder();
    created->init(inSampleRate, channels, outSampleRate, bitrate, quality,
                  engine::JniHelper::jstring2string(env, path));
    return reinterpret_cast<jlong>(created);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3Byte(JNIEnv* env, jclass, jlong handle,
                                                                                   jbyteArray pcm, jint length) {
    if (!handle || !pcm) return;
    const auto samples = static_cast<int>(HostObjects::boundedCount(length, env->GetArrayLength(pcm)) / 2);
    jbyte* bytes = env->GetByteArrayElements(pcm, nullptr);
    if (!bytes) return;
    auto* samplesPtr = reinterpret_cast<short*>(bytes);
    encoder(handle)->encode(samplesPtr, samplesPtr, samples);
    env->ReleaseByteArrayElements(pcm, bytes, 0);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3Short(JNIEnv* env, jclass, jlong handle,
                                                                                    jshortArray pcm, jint count) {
    if (!handle || !pcm) return;
    const auto samples = static_cast<int>(HostObjects::boundedCount(count, env->GetArrayLength(pcm)));
    jshort* values = env->GetShortArrayElements(pcm, nullptr);
    if (!values) return;
    encoder(handle)->encode(values, values, samples);
    env->ReleaseShortArrayElements(pcm, values, 0);
}

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3BF(JNIEnv* env, jclass, jlong handle,
                                                                                 jobject pcm, jint length) {
    if (!handle || !pcm) return -1;
    auto* address = static_cast<short*>(env->GetDirectBufferAddress(pcm));
    if (!address) return -1;  // not a direct buffer
    const auto samples = static_cast<int>(HostObjects::boundedCount(length, env->GetDirectBufferCapacity(pcm)) / 2);
    return encoder(handle)->encode(address, address, samples);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeCloseMp3Encoder(JNIEnv*, jclass, jlong handle) {
    if (!handle) return;
    Mp3Encoder* closing = encoder(handle);
    closing->flush();
    closing->close();
    delete closing;
}

}  // extern "C"
