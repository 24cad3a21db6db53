// Natives of com.tavo.stagekit.NativeAudioTranscode: the push resampler behind a
// handle (the resampler's address, owned by the Java side from init to
// endResample; 0 = none, also when the set-up failed). One host thread per handle.
#include <jni.h>

#include <memory>

#include "android/audio/AudioResample.h"
#include "common/Boundary.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

extern "C" {

// Sets up a resampler and returns its address as the handle. The unique_ptr owns it during set-up,
// so a non-zero result from initResample or an exception frees it, and the host gets 0 in both
// cases.
JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativeInitResampler(
    JNIEnv* env, jclass, jstring mp3Path, jstring wavPath, jint inChannels, jint inSampleRate, jint inSampleFormat,
    jint outChannels, jint outSampleRate, jint outSampleFormat, jfloat volume) try {
    LOGI("nativeInitResampler");
    auto created = std::make_unique<AudioResample>();
    if (created->initResample(engine::JniHelper::jstring2string(env, mp3Path),
                              engine::JniHelper::jstring2string(env, wavPath), inChannels, inSampleRate,
                              inSampleFormat, outChannels, outSampleRate, outSampleFormat, volume) != 0)
        return 0;  // the host sees at once that nothing will be written
    // release gives up ownership without deleting; from here on the object lives until
    // endResample.
    return HostObjects::toHandle(created.release());
} catch (...) {
    return failedAtBoundary(__func__, jlong{0});
}

// Pushes PCM from a byte[]; length counts bytes. It is capped at the array's length: 4096 asked of
// a 1000-byte array pushes 1000, and a negative length pushes 0.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioData(JNIEnv* env, jclass,
                                                                                       jlong handle, jbyteArray pcm,
                                                                                       jint length, jfloat volume) try {
    HostObjects::ArrayElements<jbyteArray> bytes(env, pcm, length);
    // Returning here still releases the elements, through the destructor of bytes.
    if (!handle || !bytes) return;
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    HostObjects::fromHandle<AudioResample>(handle)->pushAudioData(data, bytes.count(), volume);
} catch (...) {
    // The locals are destroyed before this handler is entered, so the array has already been
    // released.
    failedAtBoundary(__func__);
}

// The same for a short[]: count is in 16-bit samples, not bytes, and so is the cap.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioDataShort(
    JNIEnv* env, jclass, jlong handle, jshortArray data, jint count, jfloat volume) try {
    HostObjects::ArrayElements<jshortArray> samples(env, data, count);
    if (!handle || !samples) return;
    HostObjects::fromHandle<AudioResample>(handle)->pushAudioData(samples.data(), samples.count(), volume);
} catch (...) {
    failedAtBoundary(__func__);
}

// Reads a direct buffer in place, with no copy and nothing to release. Data is taken from the
// buffer's start up to its capacity at most; the Java-side position and limit play no part.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_nativePushAudioDataBF(
    JNIEnv* env, jclass, jlong handle, jobject data, jint length, jfloat volume) try {
    const HostObjects::DirectBytes bytes(env, data, length);
    if (!handle || !bytes.data) return;  // no resampler, or not a direct buffer
    HostObjects::fromHandle<AudioResample>(handle)->pushAudioData(bytes.data, bytes.count, volume);
} catch (...) {
    failedAtBoundary(__func__);
}

// Ends the resampling, then frees the object. The handle dangles afterwards, so the Java side must
// drop it; 0 is ignored.
JNIEXPORT void JNICALL Java_com_tavo_stagekit_NativeAudioTranscode_endResample(JNIEnv*, jclass, jlong handle) try {
    if (!handle) return;
    AudioResample* ending = HostObjects::fromHandle<AudioResample>(handle);
    ending->end();
    delete ending;
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
