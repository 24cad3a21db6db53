/*
 * Passes the exported calls on to the stage player controller, the font library, the log and the
 * audio merger, and prepares the screenshot folder before a story is set. The exported functions
 * are function try blocks: an exception goes to failedAtBoundary with the function's name and,
 * where there is a result, a fallback value. Play, pause, resume, stop and the recording calls
 * return nothing, so a caller has to ask for the state to learn their outcome.
 */
#include "TavoInterface.h"

#include <filesystem>

#include "android/audio/Mixer.h"
#include "common/Boundary.h"
#include "common/FileDelete.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"
#include "engine/platform/AndroidLog.h"
#include "engine/text/FontLibrary.h"

namespace {
const char* const kVersion = "1.1.2";
const auto& controller() { return StagePlayerController::getInstance(); }

// Removes the previous scenario's screenshots; a folder that resolves to the root is never walked.
void emptyScreenshotFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    // Resolves links and ".." even when the end of the path does not exist yet, so "/data/../" is
    // recognised as "/" by the comparison below.
    const auto resolved = std::filesystem::weakly_canonical(folder, error);
    if (!error && resolved == resolved.root_path()) {
        LOGE("screenshot folder %s is the root of the file system: nothing deleted", folder.c_str());
        return;
    }
    FileDelete::delFilesEndingWith(".png", folder);
}

// Screenshots are written into the folder: one that does not exist yet is made.
void makeScreenshotFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    // Makes missing parents too, and a folder that already exists is no error. A failure is only
    // logged, and the story is still set.
    std::filesystem::create_directories(folder, error);
    if (error) LOGE("cannot make the screenshot folder %s: %s", folder.c_str(), error.message().c_str());
}
}  // namespace

int TavoAddFontFolder(std::string dir) try {
    return engine::FontLibrary::getInstance().addFontFolder(dir);
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

// A host that sets a level asks for the log: the Android-log stand-in (standard error) shows it.
void TavoSetLogLevel(int level) try {
    TavoLog::getInstance()->setLogLevel(static_cast<TavoLog::LogLevel>(level));
    engine::setLogToStderr(true);
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoSetLogFilePath(std::string path) try {
    TavoLog::getInstance()->setLogPath(std::move(path));
} catch (...) {
    failedAtBoundary(__func__);
}

int TavoSetDataSource(std::string filepath, std::string jsonContent, std::string strcCapPath, bool noTitle,
                      bool noTail) try {
    // Screenshots are named folder + name, so the folder needs its separator.
    if (!strcCapPath.empty() && strcCapPath.back() != '/') strcCapPath += '/';
    // Both helpers do nothing for an empty path. They run before the controller gets the story, so
    // the deletion cannot hit a screenshot of the new one.
    emptyScreenshotFolder(strcCapPath);
    makeScreenshotFolder(strcCapPath);
    LOGD("TavoSetDataSource strcCapPath:%s", strcCapPath.c_str());
    return controller()->setDataSource(filepath, jsonContent, strcCapPath, noTitle, noTail);
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

void TavoPlay(bool useCamera) try {
    LOGD("TavoPlay");
    // The controller's result is dropped here; tavo_play calls the controller itself to get it.
    controller()->play(useCamera);
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoPause() try {
    LOGD("TavoPause");
    controller()->pause();
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoResume() try {
    LOGD("TavoResume");
    controller()->resume();
} catch (...) {
    failedAtBoundary(__func__);
}

int TavoSeek(long long ms) try {
    LOGD("TavoSeek");
    return controller()->seek(ms);
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

int TavoSeekId(int id) try {
    LOGD("TavoSeek seekId:%d", id);
    // The controller's method has the same name for both kinds of seek, so the argument's type
    // tells them apart: keep it int for an item and long long for a time.
    return controller()->seek(id);
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

void TavoStop() try {
    LOGD("TavoStop");
    controller()->stop();
} catch (...) {
    failedAtBoundary(__func__);
}

long long TavoGetDuration() try {
    return controller()->getDuration();
} catch (...) {
    return failedAtBoundary(__func__, 0LL);
}

long long TavoGetCurrentPlayTime() try {
    return controller()->getCurrentPlayTime();
} catch (...) {
    return failedAtBoundary(__func__, 0LL);
}

int TavoGetPlayerState() try {
    return controller()->getPlayerState();
} catch (...) {
    // A failure gives -1, while the duration and the play time above fall back to 0, which can
    // also be a real value.
    return failedAtBoundary(__func__, -1);
}

const char* TavoGetVersion() try {
    return kVersion;
} catch (...) {
    return failedAtBoundary(__func__, "");
}

void TavoMergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects,
                     std::string outPath, int totalMs) try {
    // The lists came in by value and are moved on. The result is not passed back; a caller that
    // needs to know whether the merge worked can use tavo_merge.
    mergeAudios(std::move(musics), std::move(voices), std::move(effects), std::move(outPath), totalMs);
    LOGI("Merge finish");
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoStartRecord(int width, int height, int colorFormat) try {
    controller()->startRecord(width, height, colorFormat);
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoStopRecord() try {
    controller()->stopRecord();
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoGetFrameRawData(std::shared_ptr<unsigned char>& data, long long& pts) try {
    // Pass an empty pointer and test it afterwards, since pts alone does not tell whether a frame
    // came.
    controller()->getVideoFrameRawData(data, pts);
} catch (...) {
    failedAtBoundary(__func__);
}
