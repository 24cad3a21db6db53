/*
 * Runs a list of WAV files one after another through a pitch and tempo processor on a worker
 * thread, and writes each result as both an MP3 and a WAV. For each file, blocks are read,
 * processed and written from one shared buffer, then the processor is flushed for its last
 * samples. The processor handle and the sample count belong to the file in progress and are used
 * by the worker alone. A callback reports each file once its outputs are closed.
 */
#include "android/audio/AudioTranscode.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "android/audio/Mp3Encoder.h"
#include "android/audio/WavFile.h"
#include "common/TavoLog.h"
#include "engine/base/NamedThread.h"

namespace {

// About 46 ms of mono sound at 44100 Hz.
const int kChunkSamples = 2048;
// Room for five chunks: the processor's output is taken out in bounded steps.
const int kBufferSamples = 5 * kChunkSamples;

struct ProcessorDeleter {
    void operator()(void* handle) const { deleteSoundTouch(handle); }
};

// NaN is tested first because it would pass through min and max unchanged. It becomes 0, and as
// NaN differs from everything the warning is logged too. A tempo of -100 becomes -95.
float limitedChange(float value, float minValue, float maxValue, const char* what) {
    const float limited = std::isnan(value) ? 0.0f : std::min(std::max(value, minValue), maxValue);
    if (limited != value) LOGW("%s change %f limited to %f", what, value, limited);
    return limited;
}

// Names are derived from the file name alone: the name is cut before its first `ending`
// (wherever it stands in the name) and `suffix` follows; a name without it gets `suffix`
// appended. Folders in the path stay as they are, whatever they are called.
std::string cutAtFirstEnding(const std::string& path, const char* ending, const char* suffix) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Searching from nameStart skips folder names, while the position still counts from the start
    // of the path: "/x.wav/take.wav" is cut at 11, which leaves "/x.wav/take".
    const size_t found = path.find(ending, nameStart);
    return (found == std::string::npos ? path : path.substr(0, found)) + suffix;
}

}  // namespace

AudioTranscode::AudioTranscode(std::vector<std::string>& paths, float pitchSemiTones, float tempoChangePercent)
    : m_fPitchSemiTones(limitedChange(pitchSemiTones, -sMaxPitchSemiTones, sMaxPitchSemiTones, "pitch")),
      m_fTempoChange(limitedChange(tempoChangePercent, sMinTempoChange, sMaxTempoChange, "tempo")) {
    m_vecPaths.swap(paths);
}

AudioTranscode::~AudioTranscode() {
    LOGD("~AudioTranscode");
    // The worker uses this object's members, so they must outlive it.
    join();
}

void AudioTranscode::start(Callback callback) {
    if (m_thread.joinable()) return;
    // Stored before the thread starts, because run() reads it without a lock.
    m_pCallback = callback;
    m_thread = engine::startNamedThread("voicechg", [this] {
        run();
    });
}

void AudioTranscode::join() {
    if (m_thread.joinable()) m_thread.join();
}

std::string AudioTranscode::changedMp3Path(const std::string& inputPath) {
    return cutAtFirstEnding(inputPath, ".wav", "_change.mp3");
}

std::string AudioTranscode::wavTwinPath(const std::string& mp3Path) {
    return cutAtFirstEnding(mp3Path, ".mp3", ".wav");
}

// Integer milliseconds plus a fixed 50: 44100 samples give 1050, and 22050 give 550.
long long AudioTranscode::durationMsForSamples(long long samples) { return samples * 1000 / sSampleRate + 50; }

// A file that fails is reported with a duration of 0 and does not stop the ones after it.
void AudioTranscode::run() {
    for (auto& input : m_vecPaths) {
        const std::string output = changedMp3Path(input);
        LOGD("change sound %s", output.c_str());
        const bool converted = transcode(input, output);
        if (m_pCallback) {
            const long long duration = converted ? durationMsForSamples(m_nProcessedSamples) : 0;
            LOGW("after soundchange duration:%lld", duration);
            m_pCallback(converted, duration, input);
        }
        m_nProcessedSamples = 0;
    }
    LOGI("Change sounds finish");
}

// The WAV is written first, and an error there ends the step before the samples are counted or
// encoded. The one channel is passed to the encoder as both left and right. An encoder result of 0
// is no error; only a negative one is.
bool AudioTranscode::writeOutput(short* buffer, int samples, Mp3Encoder& encoder, WavOutFile* wavCopy) {
    if (wavCopy) wavCopy->write(buffer, samples);
    if (wavCopy && wavCopy->writeError()) {
        LOGE("write wav failed: %s", std::strerror(wavCopy->writeError()));
        return false;
    }
    m_nProcessedSamples += samples;
    const int encoded = encoder.encode(buffer, buffer, samples);
    if (encoded < 0) {
        LOGE("mp3 encode error:%d", encoded);
        return false;
    }
    if (encoder.writeError()) {
        LOGE("write mp3 failed: %s", std::strerror(encoder.writeError()));
        return false;
    }
    return true;
}

bool AudioTranscode::transcode(std::string inputPath, std::string mp3Path) {
    m_nProcessedSamples = 0;
    std::vector<short> buffer(kBufferSamples, 0);
    Mp3Encoder encoder;
    encoder.init(sSampleRate, sChannels, sSampleRate, 128, 5, mp3Path);
    // Each file gets a new processor, so no sound held back from one file can run into the next.
    std::unique_ptr<void, ProcessorDeleter> processor(createSoundTouch(sSampleRate, sChannels));
    m_pHandle = processor.get();
    setPitchSemiTones(m_pHandle, m_fPitchSemiTones);
    setTempoChange(m_pHandle, m_fTempoChange);

    std::string error;
    bool written = true;
    auto reader = WavInFile::open(inputPath, &error);
    if (!reader) {
        LOGE("%s", error.c_str());
    } else {
        LOGD("Transcode running. file:%s", mp3Path.c_str());
        const std::string wavPath = wavTwinPath(mp3Path);
        auto wavCopy = WavOutFile::open(wavPath, sSampleRate, 16, sChannels, &error);
        LOGD("pChangeWavFile: %s", wavPath.c_str());
        if (!wavCopy) {
            LOGE("%s", error.c_str());
            // The MP3 is still made without its WAV twin, but the file counts as failed.
            written = false;
        }

        // Output per step never exceeds the buffer; what the processor still holds comes out next step.
        auto drain = [&]() {
            int got;
            // Slowing down can yield far more than one buffer: at a tempo of -95 %, 2048 samples
            // become about 40960, which is four rounds of 10240.
            while ((got = receiveSamples(m_pHandle, buffer.data(), kBufferSamples)) > 0) {
                if (!writeOutput(buffer.data(), got, encoder, wavCopy.get())) return false;
            }
            return true;
        };
        bool ok = true;
        while (ok && !reader->eof()) {
            const int n = reader->read(buffer.data(), kChunkSamples);
            if (n < 1) break;
            // Input and output share the buffer, so the result has to be written out before the
            // next read or receive overwrites it.
            const int m = processSamples(m_pHandle, buffer.data(), n);
            if (m > 0) ok = writeOutput(buffer.data(), m, encoder, wavCopy.get());
            if (ok) ok = drain();
        }
        if (ok) {
            // The processor's latency still holds the end of the line.
            flushProcessor(m_pHandle);
            ok = drain();
        }
        // Closing still follows after a failed step, so both outputs are finished either way.
        if (!ok) written = false;
        if (wavCopy && wavCopy->close() != 0) {
            LOGE("write %s failed: %s", wavPath.c_str(), std::strerror(wavCopy->writeError()));
            written = false;
        }
    }
    encoder.flush();
    if (encoder.close() != 0) {
        LOGE("write %s failed: %s", mp3Path.c_str(), std::strerror(encoder.writeError()));
        written = false;
    }
    // Cleared because the processor is deleted when this method returns.
    m_pHandle = nullptr;
    return reader != nullptr && written;
}
