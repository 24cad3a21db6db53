#include "android/audio/Mixer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "android/audio/AudioTranscode.h"
#include "common/TavoLog.h"
#include "common/TavoUtils.h"
#include "common/TempName.h"
#include "engine/base/Interrupt.h"
#include "engine/base/NamedThread.h"
#include "engine/platform/FileUtils.h"

namespace {

const int kBlockBytes = 2048;
const int kBlockSamples = kBlockBytes / 2;
const int kSampleRate = 44100;
const int kBytesPerSecond = 88200;
// Within the last two seconds before a voice the music plays unscaled.
const int kRampEndBytes = 2 * kBytesPerSecond;
// From 0.5 the gain needs 42 steps of 0.012 to reach 1.0, one step per block, so a full recovery
// takes about a second.
const float kDuckGain = 0.5f;
const float kRampStep = 0.012f;

// Reads a whole block; what the file no longer has reads as silence.
size_t readBlock(FILE* file, void* block) {
    // The count of real bytes is returned, so callers can tell the end of a layer (0 or a short
    // count) from silence stored in it.
    const size_t got = std::fread(block, 1, kBlockBytes, file);
    std::memset(static_cast<char*>(block) + got, 0, kBlockBytes - got);
    return got;
}

// An interrupted process (a program's Ctrl-C) stops the merge at its next write (EINTR).
bool writeBytes(FILE* file, const void* data, size_t numBytes) {
    if (engine::interruptRequested()) {
        errno = EINTR;
        return false;
    }
    return std::fwrite(data, 1, numBytes, file) == numBytes;
}

// Logs a failure at ERROR ("merge cannot write PATH: REASON") and keeps the first one for the result.
void noteFailure(MergeResult& result, const char* action, const std::string& path, int error) {
    LOGE("merge cannot %s %s: %s", action, path.c_str(), std::strerror(error));
    if (!result.reason.empty()) return;
    result.reason = std::string("cannot ") + action + " " + path + ": " + std::strerror(error);
    result.errorNumber = error;
}

void logWriteError(MergeResult& result, const std::string& path) { noteFailure(result, "write", path, errno); }

// Closes a file that was written; false (after an ERROR line) when the last bytes could not be stored.
bool closeWritten(FilePtr& file, const std::string& path, MergeResult& result) {
    if (std::fclose(file.release()) == 0) return true;
    logWriteError(result, path);
    return false;
}

// Starts the names of the merge's own files; "<host>-<pid>-<random>" follows, so that the next merge
// into the folder removes what a killed one left.
const char* const kLayerPrefix = ".tavo-mix-";

// A file of this merge's own in `folder`, named kLayerPrefix + "<host>-<pid>-<random>" (whatever
// the output is called), created exclusively so that no existing file is ever
// overwritten and two merges into one folder never share one. It is removed when the object goes,
// unless kept under another name (rename) or removed by its user (forget).
class PrivateFile {
public:
    static PrivateFile createIn(const std::string& folder, mode_t mode, MergeResult& result);
    PrivateFile() = default;
    PrivateFile(PrivateFile&& other) noexcept : m_path(std::move(other.m_path)), m_file(std::move(other.m_file)) {
        other.m_path.clear();
    }
    PrivateFile& operator=(PrivateFile&&) = delete;
    ~PrivateFile() {
        m_file.reset();
        if (!m_path.empty()) std::remove(m_path.c_str());
    }

    const std::string& path() const { return m_path; }
    FILE* get() const { return m_file.get(); }
    // Closes the file; false (after an ERROR line) when the last bytes could not be stored.
    bool close(MergeResult& result) { return closeWritten(m_file, m_path, result); }
    // The name is no longer this object's to remove (its user removed the file).
    void forget() { m_path.clear(); }
    // Gives the closed file the name target; false (after an ERROR line) when that fails.
    bool renameTo(const std::string& target, MergeResult& result) {
        if (std::rename(m_path.c_str(), target.c_str()) != 0) {
            logWriteError(result, target);
            return false;
        }
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
    FilePtr m_file;
};

PrivateFile PrivateFile::createIn(const std::string& folder, mode_t mode, MergeResult& result) {
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string path = folder + "/" + randomTempName(kLayerPrefix);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            noteFailure(result, "create", path, errno);
            return {};
        }
        PrivateFile created;
        created.m_path = path;
        created.m_file.reset(fdopen(fd, "w+b"));
        if (created.m_file) return created;
        noteFailure(result, "create", path, errno);
        ::close(fd);
        return {};
    }
    LOGE("merge cannot create a file in %s: every name tried exists", folder.c_str());
    if (result.reason.empty()) result.reason = "cannot create a file in " + folder + ": every name tried exists";
    return {};
}

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FilePtr openOrLog(const std::string& path, const char* mode, MergeResult& result) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) noteFailure(result, "open", path, errno);
    return file;
}

// A reader on an input WAV; null when it is missing or no regular file. A FIFO or a device is never
// opened (a FIFO would hold the merge until someone writes into it) and is left out like a missing file.
std::unique_ptr<WavInFile> openInput(const std::string& path) {
    FILE* file = engine::FileUtils::openRegularFile(path);
    if (file) return std::make_unique<WavInFile>(file);
    if (errno == EINVAL || errno == EISDIR) LOGW("%s is not a regular file", path.c_str());
    return nullptr;
}

// The mix takes its inputs' bytes as they are, so only the working format may go in.
bool hasWorkingFormat(const WavInFile& reader, const std::string& path) {
    if (reader.headersParsed() && reader.getSampleRate() == kSampleRate && reader.getNumChannels() == 1 &&
        reader.getNumBits() == 16)
        return true;
    LOGE("wav format error");
    LOGW("%s left out of the mix: %u Hz, %d channel(s), %d bits; the mix takes %d Hz mono 16-bit", path.c_str(),
         reader.getSampleRate(), reader.getNumChannels(), reader.getNumBits(), kSampleRate);
    return false;
}

bool endsWith(const std::string& text, size_t from, const std::string& ending) {
    return text.size() >= from + ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

Mixer::Mixer(std::list<AudioFileMsg>& musics, std::list<AudioFileMsg>& voices, std::list<AudioFileMsg>& effects,
             int totalDurationMs, std::string& outPath, MergePace pace, MergeSpan span)
    : m_pace(pace),
      m_span(span),
      m_nTotalDuration(totalDurationMs),
      m_strOutPath(outPath),
      m_musicList(musics),
      m_voiceList(voices),
      m_effectList(effects) {}

Mixer::~Mixer() {
    // Destroying a std::thread that is still joinable ends the process, so the worker is joined
    // here if waitFinish was not called.
    if (m_thread.joinable()) m_thread.join();
}

void Mixer::hostPause() const {
    if (m_pace == MergePace::Host) millSleep(200);
}

void Mixer::start() {
    hostPause();
    if (m_strOutPath.empty() || (m_musicList.empty() && m_voiceList.empty())) {
        LOGD("all audio file list are empty");
        // Nothing to mix is no failure; no output path is.
        m_result.ok = !m_strOutPath.empty();
        if (m_strOutPath.empty()) m_result.reason = "no output path";
        return;
    }
    try {
        m_thread = engine::startNamedThread("mixer", [this] { run(); });
        m_bRunning = true;
    } catch (const std::system_error& error) {
        LOGE("merge stopped: %s", error.what());
        m_result.reason = std::string("merge stopped: ") + error.what();
        discardStaleOutput();
    }
}

void Mixer::waitFinish() {
    hostPause();
    if (m_bRunning && m_thread.joinable()) {
        m_thread.join();
        m_bRunning = false;
    }
}

int64_t Mixer::rescaleAudioMillsecToLen(int64_t ms) { return ms * kBytesPerSecond / 1000; }

int64_t Mixer::rescaleAudioLenToMillsec(int64_t numBytes) { return numBytes * 1000 / kBytesPerSecond; }

std::string Mixer::effectWavPath(const std::string& entryPath) {
    const size_t slash = entryPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (endsWith(entryPath, nameStart, ".wav")) return entryPath;
    return AudioTranscode::wavTwinPath(entryPath);
}

void Mixer::run() {
    try {
        // The layers are reserved under private names in the output's folder, then written by name.
        const std::string folder = folderOf(m_strOutPath);
        removeStaleTemps(folder, kLayerPrefix);
        PrivateFile music = PrivateFile::createIn(folder, 0600, m_result);
        PrivateFile effects = music.get() ? PrivateFile::createIn(folder, 0600, m_result) : PrivateFile();
        if (effects.get() && music.close(m_result) && effects.close(m_result)) {
            std::string musicPath = music.path(), effectPath = effects.path();
            if (mergeMusic(musicPath) && mergeAudioEffect(effectPath)) {
                m_result.ok = mergeAll(musicPath, effectPath);
                music.forget();  // mergeAll removed both
                effects.forget();
            }
        }
    } catch (const std::exception& error) {
        LOGE("merge stopped: %s", error.what());  // the layers and any partial output are gone; inputs kept
        m_result.ok = false;
        if (m_result.reason.empty()) m_result.reason = std::string("merge stopped: ") + error.what();
    }
    if (m_result.ok) {
        m_result.outPath = m_strOutPath;
    } else {
        m_result.mixed.clear();  // no track: every input is kept
        discardStaleOutput();
    }
    LOGI("exit merge thread");
}

bool Mixer::isAnInput(const struct stat& file) const {
    auto same = [&file](const std::string& path) {
        struct stat input {};
        return ::stat(path.c_str(), &input) == 0 && input.st_dev == file.st_dev && input.st_ino == file.st_ino;
    };
    for (const auto& entry : m_musicList)
        if (same(entry.m_strPath)) return true;
    for (const auto& entry : m_voiceList)
        if (same(entry.m_strPath)) return true;
    for (const auto& entry : m_effectList)
        if (same(effectWavPath(entry.m_strPath))) return true;
    return false;
}

void Mixer::discardStaleOutput() const {
    const char* path = m_strOutPath.c_str();
    struct stat entry {};
    struct stat target {};
    const bool regular = ::lstat(path, &entry) == 0 && ::stat(path, &target) == 0 && S_ISREG(target.st_mode);
    if (!regular || isAnInput(target)) {
        LOGE("merge failed: no track written to %s", path);
        return;
    }
    if (S_ISLNK(entry.st_mode)) {
        // The link is the host's; what it names must not look like a fresh track.
        if (::truncate(path, 0) == 0) {
            LOGE("merge failed: no track written to %s; the file it links to is emptied", path);
        } else {
            LOGE("merge failed: no track written to %s; the file it links to cannot be emptied: %s", path,
                 std::strerror(errno));
        }
        return;
    }
    if (::unlink(path) == 0) {
        LOGE("merge failed: no track written to %s; the earlier track there is removed", path);
    } else {
        LOGE("merge failed: no track written to %s; the earlier track there cannot be removed: %s", path,
             std::strerror(errno));
    }
}

bool Mixer::startsInFilm(const AudioFileMsg& entry) const {
    if (entry.m_nStartTime < m_nTotalDuration) return true;
    LOGW("%s starts at %d ms, not before the end of the film (%d ms): left out", entry.m_strPath.c_str(),
         entry.m_nStartTime, m_nTotalDuration);
    return false;
}

bool Mixer::padToStart(FILE* layer, int startMs, int64_t& written) {
    static const char silence[kBlockBytes] = {};
    int64_t pad = (rescaleAudioMillsecToLen(startMs) - written) / 2 * 2;
    while (pad > kBlockBytes) {
        if (!writeBytes(layer, silence, kBlockBytes)) return false;
        written += kBlockBytes;
        pad -= kBlockBytes;
    }
    if (pad > 0) {
        if (!writeBytes(layer, silence, static_cast<size_t>(pad))) return false;
        written += pad;
    }
    return true;
}

bool Mixer::padTail(FILE* layer, int64_t written) {
    static const char silence[kBlockBytes] = {};
    // Up to the film's end, whatever was left out (missing, another format), shorter than it says or
    // placed after its start time.
    int64_t remaining = rescaleAudioMillsecToLen(m_nTotalDuration) - written;
    while (remaining > 0) {
        if (!writeBytes(layer, silence, kBlockBytes)) return false;
        remaining -= kBlockBytes;
    }
    return true;
}

bool Mixer::mergeMusic(std::string& musicLayerPath) {
    FilePtr layer = openOrLog(musicLayerPath, "wb+", m_result);
    if (!layer || !layOutLayer(layer.get(), musicLayerPath, m_musicList, false) ||
        !closeWritten(layer, musicLayerPath, m_result))
        return false;
    LOGI("merge music success");
    return true;
}

bool Mixer::mergeAudioEffect(std::string& effectLayerPath) {
    FilePtr layer = openOrLog(effectLayerPath, "wb+", m_result);
    return layer && layOutLayer(layer.get(), effectLayerPath, m_effectList, true) &&
           closeWritten(layer, effectLayerPath, m_result);
}

bool Mixer::layOutLayer(FILE* layer, const std::string& layerPath, const std::list<AudioFileMsg>& entries,
                        bool effects) {
    LOGD("mixFileRun %s", layerPath.c_str());
    const int64_t filmEndLen = rescaleAudioMillsecToLen(m_nTotalDuration);
    int64_t written = 0;
    for (const auto& entry : entries) {
        const std::string wavPath = effects ? effectWavPath(entry.m_strPath) : entry.m_strPath;
        auto reader = openInput(wavPath);
        if (!reader) {
            LOGD("open %s failed", wavPath.c_str());
            leaveOut(wavPath);
            continue;
        }
        if (!hasWorkingFormat(*reader, wavPath) || !startsInFilm(entry)) {
            leaveOut(wavPath);
            continue;
        }
        if (effects) {
            LOGD("merge %s to effect file. startTime:%d duration:%d", wavPath.c_str(), entry.m_nStartTime,
                 entry.m_nDuration);
        } else {
            LOGD("merge %s to main file", wavPath.c_str());
        }
        const bool placed = padToStart(layer, entry.m_nStartTime, written) &&
                            (effects ? loopEffect(*reader, layer, entry.m_nDuration, written, filmEndLen)
                                     : copyWhole(*reader, layer, written));
        if (!placed) {
            logWriteError(m_result, layerPath);
            return false;
        }
        m_result.mixed.push_back(wavPath);
    }
    if (padTail(layer, written) && std::fflush(layer) == 0) return true;
    logWriteError(m_result, layerPath);
    return false;
}

bool Mixer::copyWhole(WavInFile& reader, FILE* layer, int64_t& written) {
    unsigned char block[kBlockBytes];
    do {
        const int got = reader.read(block, kBlockBytes);
        if (got < 1) {
            LOGD("read bread");
            break;
        }
        if (!writeBytes(layer, block, got)) return false;
        written += got;
    } while (!reader.eof());
    return true;
}

bool Mixer::loopEffect(WavInFile& reader, FILE* layer, int durationMs, int64_t& written, int64_t filmEndLen) {
    short block[kBlockSamples];
    int64_t remaining = std::min(rescaleAudioMillsecToLen(durationMs), filmEndLen - written) / 2 * 2;
    do {
        const int got = reader.read(block, kBlockSamples);
        if (got < 1) {
            LOGD("read bread");
            break;
        }
        const int bytes = got * 2;
        if (!writeBytes(layer, block, bytes)) return false;
        if (bytes != kBlockBytes) LOGI("wLen:%d", bytes);
        written += bytes;
        remaining -= bytes;
        if (reader.eof()) reader.rewind();
    } while (remaining >= 0);
    return true;
}

bool Mixer::mergeAll(std::string& musicLayerPath, std::string& effectLayerPath) {
    LOGD("mergeALL");
    bool merged = false;
    {
        FilePtr musicLayer = openOrLog(musicLayerPath, "rb+", m_result);
        FilePtr effectLayer = musicLayer ? openOrLog(effectLayerPath, "rb+", m_result) : nullptr;
        if (effectLayer) merged = writeOutput(musicLayer.get(), effectLayer.get());
    }
    std::remove(musicLayerPath.c_str());
    std::remove(effectLayerPath.c_str());
    if (merged) LOGD("MergeAll finish");
    return merged;
}

bool Mixer::writeOutput(FILE* music, FILE* effects) {
    std::vector<std::string> mixedVoices;
    struct stat entry {};
    struct stat existing {};
    const bool present = ::lstat(m_strOutPath.c_str(), &entry) == 0;
    const bool exists = present && ::stat(m_strOutPath.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        noteFailure(m_result, "write", m_strOutPath, EISDIR);
        return false;
    }
    if (present && (exists ? !S_ISREG(existing.st_mode) : S_ISLNK(entry.st_mode))) {
        // A device or pipe is written as it is; it is never removed or replaced. So is a link
        // naming nothing yet: the file it names is created through it.
        FilePtr out = openOrLog(m_strOutPath, "wb", m_result);
        if (!out || !mixLayers(music, effects, out.get(), mixedVoices) || !closeWritten(out, m_strOutPath, m_result))
            return false;
    } else {
        // The track is made beside the file it replaces and takes its name only when whole. Through
        // a link, that file is the one the link names: the link stays the host's link.
        std::string replaced = m_strOutPath;
        if (exists && S_ISLNK(entry.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(m_strOutPath.c_str(), resolved)) {
                noteFailure(m_result, "write", m_strOutPath, errno);
                return false;
            }
            replaced = resolved;
        }
        PrivateFile out = PrivateFile::createIn(folderOf(replaced), 0666, m_result);
        if (!out.get()) return false;
        // A replaced track keeps the permissions its owner gave it.
        if (exists && ::fchmod(fileno(out.get()), existing.st_mode & 07777) != 0) {
            noteFailure(m_result, "write", out.path(), errno);
            return false;
        }
        if (!mixLayers(music, effects, out.get(), mixedVoices) || !out.close(m_result) ||
            !out.renameTo(replaced, m_result))
            return false;
    }
    deleteMixedVoices(mixedVoices);
    return true;
}

void Mixer::deleteMixedVoices(const std::vector<std::string>& mixedVoices) const {
    struct stat output {};
    const bool outputKnown = ::stat(m_strOutPath.c_str(), &output) == 0;
    for (const auto& path : mixedVoices) {
        struct stat voice {};
        // A voice that is itself the output's file now holds the mix.
        if (outputKnown && ::stat(path.c_str(), &voice) == 0 && voice.st_dev == output.st_dev &&
            voice.st_ino == output.st_ino)
            continue;
        std::remove(path.c_str());
    }
}

namespace {

// A voice being mixed: its reader, where it sits in the track and how far into the next block it starts.
struct PlayingVoice {
    const AudioFileMsg* entry;
    std::unique_ptr<WavInFile> reader;
    int64_t endLen;     // where its data ends in the track, in bytes
    int leadBytes = 0;  // silence before its first sample in the next block read
};

// The limiter's sum of out, effect and voice (a single voice, or several already summed).
template <typename VoiceSample>
void mixWithLimiter(short* out, const VoiceSample* voice, const short* effect, int numSamples) {
    double factor = 1.0;
    for (int i = 0; i < numSamples; ++i) {
        int64_t sum = int64_t(out[i]) + effect[i];
        if (voice) sum += voice[i];
        auto value = static_cast<int64_t>(static_cast<double>(sum) * factor);
        if (value > 32767) {
            factor = 32767.0 / static_cast<double>(value);
            value = 32767;
        } else if (value < -32768) {
            factor = -32768.0 / static_cast<double>(value);
            value = -32768;
        }
        if (factor < 1.0) factor += (1.0 - factor) / 32;
        out[i] = static_cast<short>(value);
    }
}

}  // namespace

std::unique_ptr<WavInFile> Mixer::openVoice(const AudioFileMsg& voice) {
    LOGD("mix %s startTime:%d duration:%d", voice.m_strPath.c_str(), voice.m_nStartTime, voice.m_nDuration);
    auto reader = openInput(voice.m_strPath);
    if (!reader) LOGE("wav format error");
    if (reader && hasWorkingFormat(*reader, voice.m_strPath) && startsInFilm(voice)) return reader;
    leaveOut(voice.m_strPath);
    return nullptr;
}

bool Mixer::mixLayers(FILE* music, FILE* effects, FILE* out, std::vector<std::string>& mixedVoices) {
    auto writeMixed = [&](const short* block) {
        if (writeBytes(out, block, kBlockBytes)) return true;
        logWriteError(m_result, m_strOutPath);
        return false;
    };

    // The player plays every voice at its time whatever the list's order, and voices that
    // overlap together: so does the track.
    std::vector<const AudioFileMsg*> voices;
    for (const auto& voice : m_voiceList) voices.push_back(&voice);
    std::stable_sort(voices.begin(), voices.end(),
                     [](const AudioFileMsg* a, const AudioFileMsg* b) { return a->m_nStartTime < b->m_nStartTime; });

    int64_t merged = 0;
    short musicBlock[kBlockSamples];
    short voiceBlock[kBlockSamples];
    int voiceSum[kBlockSamples];
    short effectBlock[kBlockSamples];
    size_t next = 0;
    while (next < voices.size()) {
        const AudioFileMsg& first = *voices[next++];
        std::unique_ptr<WavInFile> firstReader = openVoice(first);
        if (!firstReader) continue;
        const int64_t firstStartLen = rescaleAudioMillsecToLen(first.m_nStartTime);
        // Music comes back from the duck in small steps, and plays unscaled in the last two seconds.
        float gain = merged == 0 && m_span.startsInsideFilm ? 1.0f : kDuckGain;
        int64_t gap = firstStartLen - merged;
        while (gap > kBlockBytes) {
            const size_t got = readBlock(music, musicBlock);
            if (gap > kRampEndBytes) {
                gain = std::min(gain + kRampStep, 1.0f);
                fadeRawData(musicBlock, static_cast<int>(got / 2), gain);
            }
            readBlock(effects, effectBlock);
            mixData(musicBlock, nullptr, effectBlock, kBlockSamples);
            if (!writeMixed(musicBlock)) return false;
            merged += kBlockBytes;
            gap -= kBlockBytes;
        }
        LOGI("mergedLen:%" PRId64, merged);
        // The first voice of a group starts at the block the gap ended on (up to a block early); the voices
        // that join it keep their distance to it, to the sample.
        const int64_t shift = firstStartLen - merged;
        auto dataBytes = [](const WavInFile& reader) {
            const int64_t stored = reader.storedDataBytes();
            return stored >= 0 ? stored : int64_t(reader.getDataSizeInBytes());
        };
        std::vector<PlayingVoice> playing;
        const int64_t firstEnd = merged + dataBytes(*firstReader);
        playing.push_back({&first, std::move(firstReader), firstEnd, 0});

        auto finish = [&](const PlayingVoice& voice) {
            LOGI("mixed mergedLen:%" PRId64, merged);
            mixedVoices.push_back(voice.entry->m_strPath);
            m_result.mixed.push_back(voice.entry->m_strPath);
        };
        bool layersEnded = false;
        for (;;) {
            // Voices that start within this block join the ones playing.
            while (next < voices.size() && rescaleAudioMillsecToLen(voices[next]->m_nStartTime) - shift <
                                               merged + kBlockBytes) {
                const AudioFileMsg& voice = *voices[next++];
                std::unique_ptr<WavInFile> reader = openVoice(voice);
                if (!reader) continue;
                const int64_t startLen = rescaleAudioMillsecToLen(voice.m_nStartTime);
                const int64_t placedLen = std::max(startLen - shift, merged) / 2 * 2;
                int64_t playingEnd = 0;
                for (const auto& other : playing) playingEnd = std::max(playingEnd, other.endLen);
                if (placedLen < playingEnd) {
                    LOGW("startLen:%" PRId64 " < mergedLen:%" PRId64 " err", startLen, playingEnd + shift);
                    LOGW("voices overlap: both are mixed");
                }
                const int64_t end = placedLen + dataBytes(*reader);
                playing.push_back({&voice, std::move(reader), end, static_cast<int>(placedLen - merged)});
            }
            if (playing.empty()) break;

            std::fill(std::begin(voiceSum), std::end(voiceSum), 0);
            bool anyRead = false;
            for (auto voice = playing.begin(); voice != playing.end();) {
                std::memset(voiceBlock, 0, sizeof voiceBlock);
                const int lead = voice->leadBytes;
                voice->leadBytes = 0;
                if (voice->reader->read(reinterpret_cast<unsigned char*>(voiceBlock) + lead, kBlockBytes - lead) ==
                    0) {
                    LOGD("fread failed %d", 0);
                    finish(*voice);
                    voice = playing.erase(voice);
                    continue;
                }
                for (int i = 0; i < kBlockSamples; ++i) voiceSum[i] += voiceBlock[i];
                anyRead = true;
                ++voice;
            }
            if (!anyRead) continue;
            if (readBlock(music, musicBlock) == 0) {
                LOGE("fread failed %d", 0);
                layersEnded = true;
            } else if (readBlock(effects, effectBlock) == 0) {
                LOGE("read audio effect file failed %d", 0);
                layersEnded = true;
            }
            // The layers end with the film (plus part of a block): voices that run on are cut there.
            if (layersEnded) break;
            fadeRawData(musicBlock, kBlockSamples, kDuckGain);
            mixWithLimiter(musicBlock, voiceSum, effectBlock, kBlockSamples);
            if (!writeMixed(musicBlock)) return false;
            merged += kBlockBytes;
            for (auto voice = playing.begin(); voice != playing.end();) {
                if (!voice->reader->eof()) {
                    ++voice;
                    continue;
                }
                finish(*voice);
                voice = playing.erase(voice);
            }
        }
        for (const auto& voice : playing) finish(voice);
    }
    // The rest of the film: music and effects at full level, up to the end of the music layer; in a
    // span with a voice after it, the music comes back towards that one as in the gap before it.
    float gain = merged == 0 && m_span.startsInsideFilm ? 1.0f : kDuckGain;
    const int64_t nextVoiceLen = m_span.nextVoiceMs >= 0 ? rescaleAudioMillsecToLen(m_span.nextVoiceMs) : -1;
    for (;;) {
        const size_t got = readBlock(music, musicBlock);
        if (nextVoiceLen - merged > kRampEndBytes) {
            gain = std::min(gain + kRampStep, 1.0f);
            fadeRawData(musicBlock, static_cast<int>(got / 2), gain);
        }
        if (readBlock(effects, effectBlock) == kBlockBytes) mixData(musicBlock, nullptr, effectBlock, kBlockSamples);
        if (!writeMixed(musicBlock)) return false;
        merged += kBlockBytes;
        if (got < kBlockBytes) break;
    }
    return true;
}

void Mixer::mixData(short* out, const short* voice, const short* effect, int numSamples) {
    mixWithLimiter(out, voice, effect, numSamples);
}

void Mixer::fadeRawData(short* samples, int numSamples, float gain) {
    // The cast drops the fraction. The gain must not exceed 1.0, or loud samples would leave the
    // 16-bit range.
    for (int i = 0; i < numSamples; ++i) samples[i] = static_cast<short>(samples[i] * gain);
}

MergeResult mergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects,
                        std::string outPath, int totalMs, MergePace pace, MergeSpan span) {
    try {
        Mixer mixer(musics, voices, effects, totalMs, outPath, pace, span);
        mixer.start();
        mixer.waitFinish();
        return mixer.result();
    } catch (const std::exception& error) {
        LOGE("merge stopped: %s", error.what());  // no thread could be started: nothing was written
        MergeResult failed;
        failed.reason = std::string("merge stopped: ") + error.what();
        return failed;
    }
}
