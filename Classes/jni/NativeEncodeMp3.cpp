// Natives of com.tavo.stagekit.NativeEncodeMp3: a stand-alone MP3 encoder behind a
// handle (the encoder's address; 0 = none). One host thread at a time per handle.
#include <jni.h>

#include "android/audio/Mp3Encoder.h"
#include "common/Boundary.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

extern "C" {

// Creates and sets up an encoder whose ownership passes to the Java side with the handle, until
// nativeCloseMp3Encoder takes it back. An exception gives 0, which the other natives here treat as
// no encoder.
JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativePrepareMp3Encoder(
    JNIEnv* env, jclass, jint inSampleRate, jint channels, jint outSampleRate, jint bitrate, jint quality,
    jstring path) try {
    auto* created = new Mp3Encoder();
    created->init(inSampleRate, channels, outSampleRate, bitrate, quality,
                  engine::JniHelper::jstring2string(env, path));
    return HostObjects::toHandle(created);
} catch (...) {
    return failedAtBoundary(__func__, jlong{0});
}

// Encodes 16-bit samples in native byte order held in a byte[]; length is in bytes.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3Byte(JNIEnv* env, jclass, jlong handle,
                                                                                   jbyteArray pcm, jint length) try {
    HostObjects::ArrayElements<jbyteArray> bytes(env, pcm, length);
    if (!handle || !bytes) return;
    auto* samples = reinterpret_cast<short*>(bytes.data());
    // Two bytes make one sample, so 4097 bytes give 2048 samples and the odd last byte is dropped.
    // The same samples serve as both input buffers.
    HostObjects::fromHandle<Mp3Encoder>(handle)->encode(samples, samples, bytes.count() / 2);
} catch (...) {
    failedAtBoundary(__func__);
}

// Here count is already in samples, so nothing is halved; it is still capped at the array's
// length.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3Short(JNIEnv* env, jclass, jlong handle,
                                                                                    jshortArray pcm, jint count) try {
    HostObjects::ArrayElements<jshortArray> samples(env, pcm, count);
    if (!handle || !samples) return;
    HostObjects::fromHandle<Mp3Encoder>(handle)->encode(samples.data(), samples.data(), samples.count());
} catch (...) {
    failedAtBoundary(__func__);
}

// Encodes straight from a direct buffer's memory, with length in bytes. Unlike the two array
// versions it returns encode's result; -1 also stands for a caught exception.
JNIEXPORT jint JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeEncodeMp3BF(JNIEnv* env, jclass, jlong handle,
                                                                                 jobject pcm, jint length) try {
    const HostObjects::DirectBytes bytes(env, pcm, length);
    if (!handle || !bytes.data) return -1;  // no encoder, or not a direct buffer
    auto* samples = reinterpret_cast<short*>(bytes.data);
    return HostObjects::fromHandle<Mp3Encoder>(handle)->encode(samples, samples, bytes.count / 2);
} catch (...) {
    return failedAtBoundary(__func__, jint{-1});
}

// Flushes, closes and deletes, in that order, so flush still works on an open encoder. The handle
// is dead afterwards and must not be used again; 0 is ignored.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeEncodeMp3_nativeCloseMp3Encoder(JNIEnv*, jclass, jlong handle) try {
    if (!handle) return;
    Mp3Encoder* closing = HostObjects::fromHandle<Mp3Encoder>(handle);
    closing->flush();
    closing->close();
    delete closing;
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
