/*
 * Builds the film's track in two stages joined by temporary files. layOutLayer writes music and
 * effects each to a raw PCM layer in the output's directory, padding with silence so that a byte
 * offset stands for a time. mixLayers then reads both layers block by block in step with the voice
 * files, so a block taken from one must be taken from the other too. The caller's thread only
 * starts the worker and joins it; the lists and the work directory belong to the worker in
 * between.
 */
#include "android/audio/Mixer.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "common/TavoUtils.h"

namespace {

// One block is 1024 samples, about 23 ms at 88200 bytes per second (44100 samples of 2 bytes).
const int kBlockBytes = 2048;
const int kBlockSamples = kBlockBytes / 2;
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

bool writeBytes(FILE* file, const void* data, size_t numBytes) {
    return std::fwrite(data, 1, numBytes, file) == numBytes;
}

}  // namespace

Mixer::Mixer(std::list<AudioFileMsg>& musics, std::list<AudioFileMsg>& voices, std::list<AudioFileMsg>& effects,
             int totalDurationMs, std::string& outPath)
    : m_nTotalDuration(totalDurationMs),
      m_strOutPath(outPath),
      m_musicList(musics),
      m_voiceList(voices),
      m_effectList(effects) {}

Mixer::~Mixer() {
    // Destroying a std::thread that is still joinable ends the process, so the worker is joined
    // here if waitFinish was not called.
    if (m_thread.joinable()) m_thread.join();
}

void Mixer::start() {
    millSleep(200);
    // Effects alone do not start a mix: without music and voices, or without an output path, no
    // thread runs and waitFinish has nothing to join.
    if (m_strOutPath.empty() || (m_musicList.empty() && m_voiceList.empty())) {
        LOGD("all audio file list are empty");
        return;
    }
    m_bRunning = true;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "tavo-mixer");
        run();
    });
}

void Mixer::waitFinish() {
    millSleep(200);
    if (m_bRunning && m_thread.joinable()) {
        m_thread.join();
        m_bRunning = false;
    }
}

// Multiplied in 64 bits, since ms * 88200 passes the int range from 24348 ms on. The result can be
// odd: 15 ms gives 1323 bytes, so callers that write samples round it down to even.
int Mixer::rescaleAudioMillsecToLen(int ms) { return static_cast<int>(int64_t{ms} * kBytesPerSecond / 1000); }

int Mixer::rescaleAudioLenToMillsec(int numBytes) {
    return static_cast<int>(int64_t{numBytes} * 1000 / kBytesPerSecond);
}

std::string Mixer::effectWavPath(const std::string& entryPath) {
    const std::string wav = ".wav";
    if (entryPath.size() >= wav.size() && entryPath.compare(entryPath.size() - wav.size(), wav.size(), wav) == 0)
        return entryPath;
    // "a/hit.mp3" becomes "a/hit.wav". A name without ".mp3" is kept whole, because substr with
    // npos takes everything, and gets ".wav" appended.
    return entryPath.substr(0, entryPath.find(".mp3")) + wav;
}

FilePtr Mixer::openOrLog(const std::string& path, const char* mode) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) LOGE("merge cannot open %s", path.c_str());
    return file;
}

void Mixer::run() {
    const size_t slash = m_strOutPath.rfind('/');
    // "/films/out.pcm" gives "/films", and a bare file name gives the current directory.
    m_strWorkDir = slash == std::string::npos ? "." : m_strOutPath.substr(0, slash);
    std::string musicLayer = m_strWorkDir + "/music.pcm";
    std::string effectLayer = m_strWorkDir + "/audioEffct.pcm";
    if (mergeMusic(musicLayer) && mergeAudioEffect(effectLayer)) mergeAll(musicLayer, effectLayer);
    // Removes the layers after a failed stage as well; when mergeAll succeeded they are already
    // gone and these calls do nothing.
    std::remove(musicLayer.c_str());
    std::remove(effectLayer.c_str());
    LOGI("exit merge thread");
}

bool Mixer::padToStart(FILE* layer, int startMs, int& written) {
    static const char silence[kBlockBytes] = {};
    // Rounded down to an even count so that the next entry starts on a sample boundary. With
    // nothing written, 15 ms pads 1322 bytes instead of 1323. A negative result means the layer is
    // already past the start, and nothing is written.
    int pad = (rescaleAudioMillsecToLen(startMs) - written) / 2 * 2;
    while (pad > kBlockBytes) {
        if (!writeBytes(layer, silence, kBlockBytes)) return false;
        written += kBlockBytes;
        pad -= kBlockBytes;
    }
    if (pad > 0) {
        if (!writeBytes(layer, silence, pad)) return false;
        written += pad;
    }
    return true;
}

bool Mixer::padTail(FILE* layer, const std::list<AudioFileMsg>& entries, int totalDurationMs) {
    static const char silence[kBlockBytes] = {};
    // The gap is measured from the planned end of the last entry, not from the bytes written.
    // Whole blocks are written, so 5000 missing bytes become three blocks, 6144 bytes. An empty
    // list makes the whole layer silence.
    int remaining = entries.empty() ? rescaleAudioMillsecToLen(totalDurationMs)
                                    : rescaleAudioMillsecToLen(totalDurationMs - (entries.back().m_nStartTime +
                                                                                  entries.back().m_nDuration));
    while (remaining > 0) {
        if (!writeBytes(layer, silence, kBlockBytes)) return false;
        remaining -= kBlockBytes;
    }
    return true;
}

bool Mixer::mergeMusic(std::string& musicLayerPath) {
    if (!layOutLayer(musicLayerPath, m_musicList, false)) return false;
    LOGI("merge music success");
    return true;
}

bool Mixer::mergeAudioEffect(std::string& effectLayerPath) { return layOutLayer(effectLayerPath, m_effectList, true); }

bool Mixer::layOutLayer(const std::string& layerPath, const std::list<AudioFileMsg>& entries, bool effects) {
    LOGD("mixFileRun %s", layerPath.c_str());
    FilePtr layer = openOrLog(layerPath, "wb+");
    if (!layer) return false;
    int written = 0;
    for (const auto& entry : entries) {
        const std::string wavPath = effects ? effectWavPath(entry.m_strPath) : entry.m_strPath;
        auto reader = WavInFile::open(wavPath);
        if (!reader) {
            LOGD("open %s failed", wavPath.c_str());
            // An unreadable entry is skipped without failing the merge. The next padToStart counts
            // from the bytes written and so fills the hole with silence.
            continue;
        }
        if (effects) {
            LOGD("merge %s to effect file. startTime:%d duration:%d", wavPath.c_str(), entry.m_nStartTime,
                 entry.m_nDuration);
        } else {
            LOGD("merge %s to main file", wavPath.c_str());
        }
        if (!padToStart(layer.get(), entry.m_nStartTime, written)) return false;
        const bool copied = effects ? loopEffect(*reader, layer.get(), entry.m_nDuration, written)
                                    : copyWhole(*reader, layer.get(), written);
        if (!copied) return false;
    }
    return padTail(layer.get(), entries, m_nTotalDuration);
}

bool Mixer::copyWhole(WavInFile& reader, FILE* layer, int& written) {
    unsigned char block[kBlockBytes];
    do {
        const int got = reader.read(block, kBlockBytes);
        // Also ends the copy for a file whose header could not be parsed, as its reader delivers 0
        // bytes.
        if (got < 1) {
            LOGD("read bread");
            break;
        }
        if (!writeBytes(layer, block, got)) return false;
        written += got;
    } while (!reader.eof());
    return true;
}

bool Mixer::loopEffect(WavInFile& reader, FILE* layer, int durationMs, int& written) {
    short block[kBlockSamples];
    // 100 ms is 8820 bytes: after four blocks of a long file 628 remain, the fifth takes the count
    // to -1420 and ends the loop with 10240 bytes written.
    int remaining = rescaleAudioMillsecToLen(durationMs) / 2 * 2;
    do {
        const int got = reader.read(block, kBlockSamples);
        // Stops a file without samples, which would otherwise be rewound forever.
        if (got < 1) {
            LOGD("read bread");
            break;
        }
        const int bytes = got * 2;
        if (!writeBytes(layer, block, bytes)) return false;
        if (bytes != kBlockBytes) LOGI("wLen:%d", bytes);
        written += bytes;
        remaining -= bytes;
        // Going back to the first sample lets a short effect repeat until the duration is used up.
        if (reader.eof()) reader.rewind();
    } while (remaining >= 0);
    return true;
}

bool Mixer::mergeAll(std::string& musicLayerPath, std::string& effectLayerPath) {
    LOGD("mergeALL");
    FilePtr musicLayer = openOrLog(musicLayerPath, "rb+");
    // Each file is opened only if the one before it was, so a missing layer does not truncate an
    // output that already exists.
    FilePtr effectLayer = musicLayer ? openOrLog(effectLayerPath, "rb+") : nullptr;
    FilePtr output = effectLayer ? openOrLog(m_strOutPath, "wb+") : nullptr;
    if (!output) return false;
    bool mixed = mixLayers(musicLayer.get(), effectLayer.get(), output.get());
    // Closed by hand because buffered bytes may reach the disk only here, and a full disk would
    // then show up in fclose's result alone. release() keeps the smart pointer from closing the
    // stream again.
    if (std::fclose(output.release()) != 0 && mixed) {
        LOGE("merge cannot write %s", m_strOutPath.c_str());
        mixed = false;
    }
    musicLayer.reset();
    effectLayer.reset();
    if (!mixed) {
        // A cut-off track would pass for a whole one.
        std::remove(m_strOutPath.c_str());
        return false;
    }
    std::remove(musicLayerPath.c_str());
    std::remove(effectLayerPath.c_str());
    LOGD("MergeAll finish");
    return true;
}

bool Mixer::mixLayers(FILE* music, FILE* effects, FILE* out) {
    auto writeMixed = [&](const short* block) {
        if (writeBytes(out, block, kBlockBytes)) return true;
        LOGE("merge cannot write %s", m_strOutPath.c_str());
        return false;
    };

    // Bytes written to the output so far, which is also the position on the film's timeline that
    // voice start times are compared with.
    int merged = 0;
    short musicBlock[kBlockSamples];
    short voiceBlock[kBlockSamples];
    short effectBlock[kBlockSamples];
    for (const auto& voice : m_voiceList) {
        LOGD("mix %s startTime:%d duration:%d", voice.m_strPath.c_str(), voice.m_nStartTime, voice.m_nDuration);
        auto reader = WavInFile::open(voice.m_strPath);
        if (!reader) {
            LOGE("wav format error");
            continue;
        }
        const int startLen = rescaleAudioMillsecToLen(voice.m_nStartTime);
        // The output only grows, so a voice that starts before the mixed position cannot be placed
        // and is left out. The list must therefore be in order of start time.
        if (startLen < merged) {
            LOGE("startLen:%d < mergedLen:%d err", startLen, merged);
            continue;
        }
        // Music comes back from the duck in small steps, and plays unscaled in the last two seconds.
        float gain = kDuckGain;
        int gap = startLen - merged;
        // Stops with up to one block left, so a voice may start slightly early. A start at 1000 ms
        // is 88200 bytes; from 0, 43 blocks are mixed and the voice begins at 88064, 136 bytes or
        // about 1.5 ms ahead.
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
        LOGI("mergedLen:%d", merged);
        do {
            // Clears what the last, shorter read of a voice leaves unfilled, so the previous
            // block's samples are not heard again.
            std::memset(voiceBlock, 0, sizeof voiceBlock);
            if (reader->read(reinterpret_cast<unsigned char*>(voiceBlock), kBlockBytes) == 0) {
                LOGD("fread failed %d", 0);
                break;
            }
            // Music sets the length of the track: once its layer has run out, the rest of the
            // voice is not mixed.
            if (readBlock(music, musicBlock) == 0) {
                LOGE("fread failed %d", 0);
                break;
            }
            if (readBlock(effects, effectBlock) == 0) {
                LOGE("read audio effect file failed %d", 0);
                break;
            }
            fadeRawData(musicBlock, kBlockSamples, kDuckGain);
            mixData(musicBlock, voiceBlock, effectBlock, kBlockSamples);
            if (!writeMixed(musicBlock)) return false;
            merged += kBlockBytes;
        } while (!reader->eof());
        LOGI("mixed mergedLen:%d", merged);
        reader.reset();
        // The voice file is consumed by the mix and deleted from disk. Voices skipped above keep
        // their files.
        std::remove(voice.m_strPath.c_str());
    }
    // The rest of the film: music and effects at full level, up to the end of the music layer.
    for (;;) {
        const size_t got = readBlock(music, musicBlock);
        // Effects are added only from a full block; music goes out alone once the effect layer has
        // ended.
        if (readBlock(effects, effectBlock) == kBlockBytes) mixData(musicBlock, nullptr, effectBlock, kBlockSamples);
        if (!writeMixed(musicBlock)) return false;
        merged += kBlockBytes;
        // Tested after the write, so the short last block goes out filled up with silence and the
        // output stays a whole number of blocks.
        if (got < kBlockBytes) break;
    }
    return true;
}

void Mixer::mixData(short* out, const short* voice, const short* effect, int numSamples) {
    // The gain starts at 1.0 in each call, so a peak in one block does not quieten the next. A sum
    // of 40000 is written as 32767 and sets the gain to 0.819; one thirty-second of the distance
    // to 1.0 is then given back per sample, so a following 10000 comes out as 8248.
    double factor = 1.0;
    for (int i = 0; i < numSamples; ++i) {
        int sum = out[i] + effect[i];
        if (voice) sum += voice[i];
        auto value = static_cast<int>(sum * factor);
        if (value > 32767) {
            factor = 32767.0 / value;
            value = 32767;
        } else if (value < -32768) {
            factor = -32768.0 / value;
            value = -32768;
        }
        if (factor < 1.0) factor += (1.0 - factor) / 32;
        out[i] = static_cast<short>(value);
    }
}

void Mixer::fadeRawData(short* samples, int numSamples, float gain) {
    // The cast drops the fraction. The gain must not exceed 1.0, or loud samples would leave the
    // 16-bit range.
    for (int i = 0; i < numSamples; ++i) samples[i] = static_cast<short>(samples[i] * gain);
}

// Blocks until the worker has finished. No result is returned; failures appear in the log only.
void TavoMergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects,
                     std::string outPath, int totalMs) {
    auto mixer = std::make_unique<Mixer>(musics, voices, effects, totalMs, outPath);
    mixer->start();
    mixer->waitFinish();
    LOGI("Merge finish");
}
