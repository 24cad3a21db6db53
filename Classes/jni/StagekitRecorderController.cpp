// Natives of com.tavo.stagekit.StagekitRecorderController: the audio merge of a
// recording. Any host thread; the merge blocks its caller until the file is written.
#include <jni.h>
#include <sys/stat.h>

#include <list>
#include <string>

#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"

namespace {

// The merge reads the WAV twin the voice changer and the host's recorder leave beside
// each MP3: a file name ending in ".mp3" has it replaced, any other gets ".wav" appended.
std::string wavTwinOf(const std::string& path) {
    static const std::string kMp3 = ".mp3";
    if (path.size() >= kMp3.size() && path.compare(path.size() - kMp3.size(), kMp3.size(), kMp3) == 0)
        return path.substr(0, path.size() - kMp3.size()) + ".wav";
    return path + ".wav";
}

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
            const std::string wavPath = wavTwinOf(path);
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

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativePrepareRecord(
    JNIEnv* env, jclass, jobjectArray musics, jobjectArray voices, jobjectArray effects, jstring outPath,
    jint totalMs) {
    TavoMergeAudios(readAudioItems(env, musics), readAudioItems(env, voices), readAudioItems(env, effects),
                    engine::JniHelper::jstring2string(env, outPath), totalMs);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_StagekitRecorderController_nativePrepareRecord1(
    JNIEnv* env, jclass, jobjectArray musics, jobjectArray voices, jstring outPath, jlong totalMs) {
    TavoMergeAudios(readAudioItems(env, musics), readAudioItems(env, voices), {},
                    engine::JniHelper::jstring2string(env, outPath), static_cast<int>(totalMs));
}

}  // extern "C"
