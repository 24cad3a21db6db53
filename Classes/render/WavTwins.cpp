#include "render/WavTwins.h"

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

void twinList(const std::list<AudioFileMsg>& entries, const char* role, const std::string& twinDir,
              std::list<AudioFileMsg>& twins, std::vector<MergeInputs::Missing>& missing) {
    int index = 0;
    for (const AudioFileMsg& entry : entries) {
        const std::string twin = twinDir + role + "-" + std::to_string(index++) + ".wav";
        std::string error;
        if (makeWavTwin(entry.m_strPath, twin, &error)) {
            twins.emplace_back(twin, entry.m_nStartTime, entry.m_nDuration, entry.m_eType);
        } else {
            const bool found = !engine::FileUtils::getInstance()->fullPathForFilename(entry.m_strPath).empty();
            missing.push_back(MergeInputs::Missing{entry.m_strPath, error, found});
        }
    }
}

}  // namespace

bool makeWavTwin(const std::string& source, const std::string& twinPath, std::string* error) {
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(source);
    std::unique_ptr<engine::AudioDecoder> decoder =
        path.empty() ? nullptr : engine::AudioDecoder::open(path, kMergeSampleRate);
    if (!decoder) {
        if (error) *error = path.empty() ? "not found" : "no sound FFmpeg can decode";
        return false;
    }
    const std::vector<int16_t> mono = toMono(decoder->readAll(), decoder->channels());
    std::unique_ptr<WavOutFile> out = WavOutFile::open(twinPath, kMergeSampleRate, 16, 1, error);
    if (!out) return false;
    out->write(mono.data(), int(mono.size()));
    return true;
}

MergeInputs makeWavTwins(const std::list<AudioFileMsg>& musics, const std::list<AudioFileMsg>& voices,
                         const std::list<AudioFileMsg>& effects, const std::string& twinDir) {
    MergeInputs inputs;
    twinList(musics, "music", twinDir, inputs.musics, inputs.missing);
    twinList(voices, "voice", twinDir, inputs.voices, inputs.missing);
    twinList(effects, "effect", twinDir, inputs.effects, inputs.missing);
    return inputs;
}
