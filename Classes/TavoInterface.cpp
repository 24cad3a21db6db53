#include "TavoInterface.h"

#include <filesystem>

#include "android/audio/Mixer.h"
#include "common/FileDelete.h"
#include "common/TavoLog.h"
#include "engine/text/FontLibrary.h"
#include "core/StagePlayerController.h"
#include "engine/platform/AndroidLog.h"

namespace {
const char* const kVersion = "1.1.2";
const auto& controller() { return StagePlayerController::getInstance(); }

// Removes the previous scenario's screenshots; a folder that resolves to the root is never walked.
void emptyScreenshotFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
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
    std::filesystem::create_directories(folder, error);
    if (error) LOGE("cannot make the screenshot folder %s: %s", folder.c_str(), error.message().c_str());
}
}  // namespace

int TavoAddFontFolder(std::string dir) { return engine::FontLibrary::getInstance().addFontFolder(dir); }

// A host that sets a level asks for the log: the Android-log stand-in (standard error) shows it.
void TavoSetLogLevel(int level) {
    TavoLog::getInstance()->setLogLevel(static_cast<TavoLog::LogLevel>(level));
    engine::setLogToStderr(true);
}

void TavoSetLogFilePath(std::string path) { TavoLog::getInstance()->setLogPath(std::move(path)); }

int TavoSetDataSource(std::string filepath, std::string jsonContent, std::string strcCapPath, bool noTitle,
                      bool noTail) {
    // Screenshots are named folder + name, so the folder needs its separator.
    if (!strcCapPath.empty() && strcCapPath.back() != '/') strcCapPath += '/';
    emptyScreenshotFolder(strcCapPath);
    makeScreenshotFolder(strcCapPath);
    LOGD("TavoSetDataSource strcCapPath:%s", strcCapPath.c_str());
    return controller()->setDataSource(filepath, jsonContent, strcCapPath, noTitle, noTail);
}

void TavoPlay(bool useCamera) {
    LOGD("TavoPlay");
    controller()->play(useCamera);
}

void TavoPause() {
    LOGD("TavoPause");
    controller()->pause();
}

void TavoResume() {
    LOGD("TavoResume");
    controller()->resume();
}

int TavoSeek(long long ms) {
    LOGD("TavoSeek");
    return controller()->seek(ms);
}

int TavoSeekId(int id) {
    LOGD("TavoSeek seekId:%d", id);
    return controller()->seek(id);
}

void TavoStop() {
    LOGD("TavoStop");
    controller()->stop();
}

long long TavoGetDuration() { return controller()->getDuration(); }

long long TavoGetCurrentPlayTime() { return controller()->getCurrentPlayTime(); }

int TavoGetPlayerState() { return controller()->getPlayerState(); }

const char* TavoGetVersion() { return kVersion; }

void TavoMergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects,
                     std::string outPath, int totalMs) {
    mergeAudios(std::move(musics), std::move(voices), std::move(effects), std::move(outPath), totalMs);
    LOGI("Merge finish");
}

void TavoStartRecord(int width, int height, int colorFormat) {
    controller()->startRecord(width, height, colorFormat);
}

void TavoStopRecord() {
    controller()->stopRecord();
}

void TavoGetFrameRawData(std::shared_ptr<unsigned char>& data, long long& pts) {
    controller()->getVideoFrameRawData(data, pts);
}
