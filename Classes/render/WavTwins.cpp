#include "render/WavTwins.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "android/audio/WavFile.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr int kMergeSampleRate = 44100;

std::vector<int16_t> toMono(std::vector<int16_t> pcm, int channels) {
    if (channels != 2) return pcm;
    std::vector<int16_t> mono(pcm.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t((int(pcm[2 * i]) + int(pcm[2 * i + 1])) / 2);
    return mono;
}

void twinList(const std::list<AudioFileMsg>& entries, const char* role, const std::string& twinDir, long long maxMs,
              std::list<AudioFileMsg>& twins, MergeInputs& inputs) {
    int index = 0;
    for (const AudioFileMsg& entry : entries) {
        if (!inputs.writeError.empty()) return;
        const std::string twin = twinDir + role + "-" + std::to_string(index++) + ".wav";
        std::string error;
        bool writeFailed = false;
        if (makeWavTwin(entry.m_strPath, twin, maxMs, &error, &writeFailed)) {
            twins.emplace_back(twin, entry.m_nStartTime, entry.m_nDuration, entry.m_eType);
        } else if (writeFailed) {
            inputs.writeError = error;
        } else {
            const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(entry.m_strPath);
            inputs.missing.push_back(MergeInputs::Missing{entry.m_strPath, error, engine::FileUtils::isRegularFile(path)});
        }
    }
}

}  // namespace

bool makeWavTwin(const std::string& source, const std::string& twinPath, long long maxMs, std::string* error,
                 bool* writeFailed) {
    if (writeFailed) *writeFailed = false;
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(source);
    const bool regular = engine::FileUtils::isRegularFile(path);
    std::unique_ptr<engine::AudioDecoder> decoder = regular ? engine::AudioDecoder::open(path, kMergeSampleRate) : nullptr;
    if (!decoder) {
        struct stat info {};
        const bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
        if (error) *error = !exists ? "not found" : !regular ? "not a regular file" : "no sound FFmpeg can decode";
        return false;
    }
    const std::vector<int16_t> mono = toMono(decoder->readAll(maxMs), decoder->channels());
    errno = 0;
    std::unique_ptr<WavOutFile> out = WavOutFile::open(twinPath, kMergeSampleRate, 16, 1);
    int reason = out ? 0 : errno ? errno : EIO;
    if (out) {
        out->write(mono.data(), int(mono.size()));
        reason = out->close();
    }
    if (reason == 0) return true;
    if (error) *error = "cannot write " + twinPath + ": " + std::strerror(reason);
    if (writeFailed) *writeFailed = true;
    return false;
}

MergeInputs makeWavTwins(const std::list<AudioFileMsg>& musics, const std::list<AudioFileMsg>& voices,
                         const std::list<AudioFileMsg>& effects, const std::string& twinDir, long long maxMs) {
    MergeInputs inputs;
    twinList(musics, "music", twinDir, maxMs, inputs.musics, inputs);
    twinList(voices, "voice", twinDir, maxMs, inputs.voices, inputs);
    twinList(effects, "effect", twinDir, maxMs, inputs.effects, inputs);
    return inputs;
}
