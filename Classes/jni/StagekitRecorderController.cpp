// Natives of com.tavo.stagekit.StagekitRecorderController: recording control, the
// pull of converted frames and the audio merge. Any host thread; the merge blocks its
// caller until the file is written, the pull waits up to 1 s for a frame.
#include <jni.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <string>

#include "PixelsCapture.h"
#include "TavoInterface.h"
#include "android/audio/AudioTranscode.h"
#include "common/Boundary.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

namespace {

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Audio items of one host array, in index order, as voice-line entries on their WAV
// twins. Elements without the three fields, or whose twin is missing, are left out.
std::list<AudioFileMsg> readAudioItems(JNIEnv* env, jobjectArray items) {
    std::list<AudioFileMsg> entries;
    const jsize count = items ? env->GetArrayLength(items) : 0;
    for (jsize i = 0; i < count; ++i) {
        jobject item = env->GetObjectArrayElement(items, i);
        std::string path;
        jlong startMs = 0;
        jlong durationMs = 0;
        if (HostObjects::readFilePath(env, item, path) && HostObjects::readLongField(env, item, "startTime", startMs) &&
            HostObjects::readLongField(env, item, "duration", durationMs)) {
            const std::string wavPath = AudioTranscode::wavTwinPath(path);
            if (!fileExists(wavPath)) {
                LOGW("not have file:%s", wavPath.c_str());
            } else {
                LOGD("music file\xEF\xBC\x9A%s startTime:%lld fileDuration:%lld", wavPath.c_str(),
                     static_cast<long long>(startMs), static_cast<long long>(durationMs));
                entries.emplace_back(wavPath, static_cast<int32_t>(startMs), static_cast<int32_t>(durationMs),
                                     AUDIO_TYPE_VOICE);
            }
        }
        if (item) env->DeleteLocalRef(item);
    }
    return entries;
}

// Bytes of one converted frame of the running recording (YUV 4:2:0 of the target
// size), 0 while none runs: the pull never copies more than a frame holds.
std::atomic<size_t> g_recordFrameBytes{0};
std::mutex g_recordControlMutex;  // serialises start and stop, so the size matches the scaler

size_t yuv420FrameBytes(int width, int height, int colorFormat) {
    if ((colorFormat != 19 && colorFormat != 21) || width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativeStartRecord(JNIEnv*, jclass,
                                                                                          jint width, jint height,
                                                                                          jint colorFormat) try {
    std::lock_guard<std::mutex> lock(g_recordControlMutex);
    PixelsCapture::getCaptureInstance()->initCapture();
    // Frames of an earlier recording are gone before the new size is announced.
    g_recordFrameBytes.store(0);
    TavoStopRecord();
    g_recordFrameBytes.store(yuv420FrameBytes(width, height, colorFormat));
    TavoStartRecord(width, height, colorFormat);
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativeStopRecord(JNIEnv*, jclass) try {
    std::lock_guard<std::mutex> lock(g_recordControlMutex);
    TavoStopRecord();
    g_recordFrameBytes.store(0);
} catch (...) {
    failedAtBoundary(__func__);
}

// Copies min(length, the array's length, the frame's size) bytes: `length` alone is
// the caller's word, and a larger one would write past the array or read past the frame.
JNIEXPORT jlong JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativeGetVideoRawData(JNIEnv* env, jclass,
                                                                                               jbyteArray buffer,
                                                                                               jint length) try {
    if (!buffer) return -1;
    const size_t frameBytesBefore = g_recordFrameBytes.load();
    std::shared_ptr<unsigned char> frame;
    long long pts = -1;
    TavoGetFrameRawData(frame, pts);
    if (!frame) return -1;
    const size_t frameBytes = std::min(frameBytesBefore, g_recordFrameBytes.load());
    const auto copied = static_cast<jsize>(std::min<jlong>(HostObjects::boundedCount(length, env->GetArrayLength(buffer)),
                                                           static_cast<jlong>(frameBytes)));
    if (copied > 0) env->SetByteArrayRegion(buffer, 0, copied, reinterpret_cast<const jbyte*>(frame.get()));
    return pts;
} catch (...) {
    return failedAtBoundary(__func__, jlong{-1});
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativePrepareRecord(
    JNIEnv* env, jclass, jobjectArray musics, jobjectArray voices, jobjectArray effects, jstring outPath,
    jint totalMs) try {
    TavoMergeAudios(readAudioItems(env, musics), readAudioItems(env, voices), readAudioItems(env, effects),
                    engine::JniHelper::jstring2string(env, outPath), totalMs);
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativePrepareRecord1(
    JNIEnv* env, jclass, jobjectArray musics, jobjectArray voices, jstring outPath, jlong totalMs) try {
    TavoMergeAudios(readAudioItems(env, musics), readAudioItems(env, voices), {},
                    engine::JniHelper::jstring2string(env, outPath), static_cast<int>(totalMs));
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
