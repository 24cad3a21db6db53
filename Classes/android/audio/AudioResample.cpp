/*
 * Takes interleaved 16-bit PCM from the host's thread through a ring to a worker thread, which
 * writes a WAV file and, if asked, an MP3. The pushing side applies the gain and stores bytes; the
 * worker takes whole blocks and writes them as they are, or after libswresample has changed their
 * rate or channel count. At the end the worker is joined first, and the calling thread then
 * empties the ring and the resampler itself, so the converter state passes from one thread to the
 * other at that join.
 */
#include "android/audio/AudioResample.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "android/audio/CycleBuffer.h"
#include "android/audio/Mp3Encoder.h"
#include "android/audio/WavFile.h"
#include "common/TavoLog.h"
#include "common/TavoUtils.h"
#include "engine/base/NamedThread.h"
#include "engine/platform/AndroidLog.h"

namespace {

const int kRingBytes = 1048576;
const int kSourceBlockSamples = 1024;
const int kPassthroughBlockBytes = 2048;
// The libswresample layouts and the MP3 take mono or stereo; a WAV written as it is pushed
// takes any count its header holds (a sample frame's size is a 16-bit field).
const int kMaxConvertedChannels = 2;
// 32767 channels of 2 bytes make a sample frame of 65534 bytes, which a 16-bit field can still
// hold.
const int kMaxWavChannels = 0xffff / 2;

// Any count but 1 gives stereo. That is enough because initResample() lets at most 2 channels
// through when it has to convert.
AVChannelLayout layoutFor(int channels) {
    AVChannelLayout layout;
    if (channels == 1) {
        layout = AV_CHANNEL_LAYOUT_MONO;
    } else {
        layout = AV_CHANNEL_LAYOUT_STEREO;
    }
    return layout;
}

}  // namespace

// Frees the earlier planes first, so convert() can call it again to get a larger buffer. The
// format is interleaved, so planes[0] holds every channel. After a failure planes is null and
// reset() has nothing to free.
bool AudioResample::SamplePlanes::allocate(int channels, int samples, int format, int align, int* lineSize) {
    reset();
    const int result = av_samples_alloc_array_and_samples(&planes, lineSize, channels, samples,
                                                         static_cast<AVSampleFormat>(format), align);
    if (result < 0) planes = nullptr;
    return result >= 0;
}

// The samples go first because their address is stored in the array. av_freep also nulls planes,
// so a second call returns at once.
void AudioResample::SamplePlanes::reset() {
    if (!planes) return;
    av_freep(&planes[0]);
    av_freep(&planes);
}

AudioResample::AudioResample() = default;

AudioResample::~AudioResample() {
    LOGI("write wav %s", m_strWavPath.c_str());
    // end() still needs the ring, the encoder and the WAV file to write what is left, so it runs
    // before they are dropped.
    if (m_thread.joinable()) end();
    m_pCycleBuffer.reset();
    m_pWavFile.reset();
    m_pMp3Encoder.reset();
}

// Both the worker and drainRemaining() size their blocks with this. Converting stereo gives 4 ×
// 1024 = 4096 bytes. Passing 3 channels through gives 2048 / 6 = 341 frames, so 2046 bytes; a
// frame larger than 2048 bytes still gets a block of one frame.
int AudioResample::sourceBlockBytes() const {
    const int frameBytes = m_nInChannels * 2;
    if (m_bNeedsConversion) return frameBytes * kSourceBlockSamples;
    // Whole sample frames, so a file of 3 or 5 channels never ends inside one.
    return std::max(1, kPassthroughBlockBytes / frameBytes) * frameBytes;
}

int AudioResample::initResample(const std::string& mp3Path, const std::string& wavPath, int inChannels,
                                int inSampleRate, int inSampleFormat, int outChannels, int outSampleRate,
                                int outSampleFormat, float volume) {
    // The thread stays joinable even after its loop has ended, so a new setup is refused until
    // end() has joined it.
    if (m_bRunning || m_thread.joinable() || wavPath.empty()) return 0;
    LOGD("initResample");
    // The gain, the ring's blocks, the WAV header and the MP3 input all treat the data as interleaved 16-bit.
    const bool passesThrough = inChannels == outChannels && inSampleRate == outSampleRate;
    // Five channels at equal rates are accepted for a WAV alone, but refused as soon as an MP3
    // path is given.
    const int maxChannels = passesThrough && mp3Path.empty() ? kMaxWavChannels : kMaxConvertedChannels;
    if (inSampleFormat != AV_SAMPLE_FMT_S16 || outSampleFormat != AV_SAMPLE_FMT_S16 || inChannels < 1 ||
        inChannels > maxChannels || outChannels < 1 || outChannels > maxChannels || inSampleRate <= 0 ||
        outSampleRate <= 0) {
        LOGE("unsupported format: channels %d->%d rate %d->%d sample format %d->%d", inChannels, outChannels,
             inSampleRate, outSampleRate, inSampleFormat, outSampleFormat);
        return -1;
    }
    // Must be true before the thread starts, since run() loops on it. The failure paths below
    // therefore have to put it back.
    m_bRunning = true;
    m_fVolume = volume;
    m_nInChannels = inChannels;
    m_nInSampleRate = inSampleRate;
    m_nInSampleFormat = inSampleFormat;
    m_nOutChannels = outChannels;
    m_nOutSampleRate = outSampleRate;
    m_nOutSampleFormat = outSampleFormat;
    m_strMp3Path = mp3Path;
    m_strWavPath = wavPath;
    m_nSrcNumSamples = kSourceBlockSamples;
    m_bNeedsConversion = !passesThrough;
    m_bConversionFailed = false;

    if (m_bNeedsConversion) {
        auto fail = [this] {
            m_bRunning = false;
            release();
            return -1;
        };
        m_pSwrContext.reset(swr_alloc());
        if (!m_pSwrContext) {
            LOGE("swr_alloc failed");
            m_bRunning = false;
            return -1;
        }
        SwrContext* context = m_pSwrContext.get();
        const AVChannelLayout inLayout = layoutFor(inChannels);
        const AVChannelLayout outLayout = layoutFor(outChannels);
        // The options take effect in swr_init(), so all of them are set before that call.
        av_opt_set_chlayout(context, "in_chlayout", &inLayout, 0);
        av_opt_set_int(context, "in_sample_rate", inSampleRate, 0);
        av_opt_set_sample_fmt(context, "in_sample_fmt", static_cast<AVSampleFormat>(inSampleFormat), 0);
        av_opt_set_chlayout(context, "out_chlayout", &outLayout, 0);
        av_opt_set_int(context, "out_sample_rate", outSampleRate, 0);
        av_opt_set_sample_fmt(context, "out_sample_fmt", static_cast<AVSampleFormat>(outSampleFormat), 0);

        char text[128];
        std::snprintf(text, sizeof text, "%d %d %d %d %d %d samples:%d", inChannels, inSampleRate, inSampleFormat,
                      outChannels, outSampleRate, outSampleFormat, kSourceBlockSamples);
        engine::androidLogWrite(engine::LOG_PRIORITY_ERROR, "TavoNative", text);

        if (swr_init(context) < 0) {
            LOGE("%s %d", "error", 1);
            return fail();
        }
        int lineSize = 0;
        if (!m_srcData.allocate(inChannels, kSourceBlockSamples, inSampleFormat, 0, &lineSize)) {
            LOGE("Could not allocate source samples");
            return fail();
        }
        LOGI("swr src buffersize:%d", lineSize);
        // Rounded up so that no output sample lacks room: 1024 samples from 44100 to 48000 Hz need
        // 1114.6, so 1115. The resampler's delay is not counted here; convert() enlarges the
        // buffer when it has to.
        m_nMaxDstNumSamples = static_cast<int>(
            av_rescale_rnd(kSourceBlockSamples, outSampleRate, inSampleRate, AV_ROUND_UP));
        const bool allocated = m_dstData.allocate(outChannels, m_nMaxDstNumSamples, outSampleFormat, 0, &lineSize);
        LOGI("swr dst buffersize:%d dstSamples:%d", allocated ? lineSize : -1, m_nMaxDstNumSamples);
        if (!allocated) {
            LOGE("%s", "av_samples_alloc_array_and_samples failed");
            LOGE("Could not allocate destination samples");
            return fail();
        }
    }

    if (!mp3Path.empty()) {
        m_pMp3Encoder = std::make_shared<Mp3Encoder>();
        m_pMp3Encoder->init(outSampleRate, outChannels, outSampleRate, 128, 5, mp3Path);
    }
    std::string error;
    m_pWavFile = WavOutFile::open(wavPath, outSampleRate, 16, outChannels, &error);
    if (!m_pWavFile) LOGE("%s", error.c_str());

    LOGI("create cycle buffer 1M");
    m_pCycleBuffer = std::make_shared<CCycleBuffer>(kRingBytes);
    // Started last, because run() uses the ring and the source planes without checking that they
    // exist.
    m_thread = engine::startNamedThread("resample", [this] {
        run();
    });
    return 0;
}

// Works on little-endian byte pairs and leaves an odd last byte alone. The gain is applied `times`
// times, with truncation and clamping after each pass: 20000 at gain 2 becomes 32767 instead of
// wrapping, and -3 at gain 0.5 becomes -1.
void AudioResample::RaiseVolume(char* buffer, unsigned int numBytes, unsigned int times, float gain) {
    if (!buffer || gain == 1.0f) return;
    const unsigned int samples = numBytes / 2;
    for (unsigned int i = 0; i < samples; ++i) {
        auto* p = reinterpret_cast<unsigned char*>(buffer) + 2 * i;
        float value = static_cast<int16_t>(p[0] | (p[1] << 8));
        for (unsigned int t = 0; t < times; ++t) {
            value = std::trunc(value * gain);
            value = std::min(std::max(value, -32768.0f), 32767.0f);
        }
        const auto stored = static_cast<uint16_t>(static_cast<int16_t>(value));
        p[0] = static_cast<unsigned char>(stored);
        p[1] = static_cast<unsigned char>(stored >> 8);
    }
}

// Does nothing before the setup or after end(). The two gains multiply, so a volume of 0.5 with a
// gain of 2 leaves the samples unchanged. Scaling comes before the write because the worker may
// take the bytes as soon as they are stored.
void AudioResample::pushAudioData(unsigned char* data, int numBytes, float gain) {
    if (!m_bRunning || !m_pCycleBuffer || !data || numBytes <= 0) return;
    RaiseVolume(reinterpret_cast<char*>(data), static_cast<unsigned int>(numBytes), 1, m_fVolume * gain);
    m_pCycleBuffer->write(data, numBytes);
}

void AudioResample::pushAudioData(short* data, int numSamples, float gain) {
    // The upper bound keeps numSamples * 2 within an int.
    if (numSamples <= 0 || numSamples > INT32_MAX / 2) return;
    pushAudioData(reinterpret_cast<unsigned char*>(data), numSamples * 2, gain);
}

int AudioResample::queuedBytes() const { return m_pCycleBuffer ? m_pCycleBuffer->size() : 0; }

// The ring hands out a full block or nothing, so the worker sleeps 10 ms and asks again when too
// little is stored. Once m_bRunning is false it leaves even if blocks remain; drainRemaining()
// writes those after the join.
void AudioResample::run() {
    LOGD("start resample thread");
    std::vector<unsigned char> block(sourceBlockBytes());
    while (m_bRunning) {
        int result;
        if (m_bNeedsConversion) {
            result = m_pCycleBuffer->read(m_srcData.planes[0], sourceBlockBytes());
            // A failed conversion has made the context unusable, so the worker stops for good; the
            // host learns of it through conversionFailed().
            if (result > 0 && resample() == -1) break;
        } else {
            result = m_pCycleBuffer->read(block.data(), static_cast<int>(block.size()));
            if (result > 0) writeToFile(block.data(), result);
        }
        if (result <= 0) {
            LOGE("m_bRunning:%d ret:%d", m_bRunning.load(), result);
            millSleep(10);
            LOGD("sleep 10ms");
        }
    }
    LOGI("exit resample thread");
}

// Sizes the output for the new samples plus those the filter still holds, both counted at the
// input rate. With a delay of 16, 1024 samples from 44100 to 48000 Hz need 1040 × 48000 / 44100,
// rounded up to 1132, so a buffer of 1115 is replaced. Returns the samples written per channel, 0
// or -1.
int AudioResample::convert(const uint8_t** source, int numSamples) {
    SwrContext* context = m_pSwrContext.get();
    const int64_t delay = swr_get_delay(context, m_nInSampleRate);
    const auto dstSamples =
        static_cast<int>(av_rescale_rnd(delay + numSamples, m_nOutSampleRate, m_nInSampleRate, AV_ROUND_UP));
    if (dstSamples > m_nMaxDstNumSamples) {
        LOGI("dst_nb_samples > m_nMaxDstNumSamples");
        int lineSize = 0;
        // The old contents may go, as each call fills the buffer from its start and writes it out
        // before returning.
        if (!m_dstData.allocate(m_nOutChannels, dstSamples, m_nOutSampleFormat, 1, &lineSize)) return -1;
        m_nMaxDstNumSamples = dstSamples;
    }
    const int converted = swr_convert(context, m_dstData.planes, dstSamples, source, numSamples);
    if (converted < 0) {
        std::fprintf(stderr, "Error while converting\n");
        release();
        return -1;
    }
    // A large rate ratio needs a filter longer than a block: the first blocks only fill it.
    if (converted == 0) return 0;
    // Alignment 1 adds no padding, so the size covers just the converted samples: 1115 stereo
    // samples give 4460 bytes.
    const int size = av_samples_get_buffer_size(nullptr, m_nOutChannels, converted,
                                                static_cast<AVSampleFormat>(m_nOutSampleFormat), 1);
    if (size < 0) {
        LOGD("Could not get sample buffer size");
        release();
        return -1;
    }
    writeToFile(m_dstData.planes[0], size);
    return converted;
}

int AudioResample::resample() {
    const int result = convert(const_cast<const uint8_t**>(m_srcData.planes), m_nSrcNumSamples);
    // Besides informing the host, this flag keeps drainRemaining() away from a context that
    // convert() may already have released.
    if (result < 0) m_bConversionFailed = true;
    return result < 0 ? -1 : 0;
}

bool AudioResample::conversionFailed() const { return m_bConversionFailed; }

// m_nOutputError can only come from the MP3, so it is paired with that path and takes precedence.
// The WAV is closed even then, because closing completes its header.
int AudioResample::finishOutputs(std::string* failedPath) {
    int error = m_nOutputError;
    const std::string* failed = error ? &m_strMp3Path : nullptr;
    if (m_pWavFile) {
        const int wavError = m_pWavFile->close();
        if (!error && wavError) {
            error = wavError;
            failed = &m_strWavPath;
        }
    }
    if (failedPath && failed) *failedPath = *failed;
    return error;
}

// The encoder counts samples per channel: 4096 stereo bytes are 1024, and so are 2048 mono bytes.
// Mono passes the same samples as left and right.
void AudioResample::writeToFile(unsigned char* data, int numBytes) {
    if (numBytes <= 0) return;
    if (m_pWavFile) m_pWavFile->write(data, numBytes);
    if (!m_pMp3Encoder) return;
    auto* samples = reinterpret_cast<short*>(data);
    if (m_nOutChannels == 2) {
        m_pMp3Encoder->encodeInterleaved(samples, numBytes / 4);
    } else {
        m_pMp3Encoder->encode(samples, samples, numBytes / 2);
    }
}

// Relies on the worker being joined, since it reads the ring and uses the context from the calling
// thread.
void AudioResample::drainRemaining() {
    if (!m_pCycleBuffer || m_bConversionFailed) return;
    const int frameBytes = m_nInChannels * 2;
    std::vector<unsigned char> block(sourceBlockBytes());
    int stored;
    while ((stored = m_pCycleBuffer->size()) >= frameBytes) {
        // Asks for no more than is stored, in whole frames, because the ring refuses a larger
        // read. Converting stereo with 9002 bytes left takes 4096, 4096 and 808; the last 2 bytes
        // are no full frame and stay behind.
        const int take = std::min<int>(stored / frameBytes * frameBytes, static_cast<int>(block.size()));
        if (m_pCycleBuffer->read(block.data(), take) != take) break;
        if (!m_bNeedsConversion) {
            writeToFile(block.data(), take);
            continue;
        }
        std::copy(block.begin(), block.begin() + take, m_srcData.planes[0]);
        if (convert(const_cast<const uint8_t**>(m_srcData.planes), take / frameBytes) < 0) {
            m_bConversionFailed = true;
            return;
        }
    }
    // A null source makes the context give up the samples its filter still holds.
    while (m_bNeedsConversion && m_pSwrContext) {
        const int flushed = convert(nullptr, 0);
        if (flushed <= 0) break;
    }
}

// The order matters: clearing the flag lets the worker leave, the join gives this thread sole use
// of the ring and context, and the encoder is flushed only after the last samples have reached it.
// The WAV stays open for finishOutputs().
void AudioResample::end() {
    LOGD("end resample");
    m_bRunning = false;
    if (m_thread.joinable()) m_thread.join();
    drainRemaining();
    if (m_pMp3Encoder) {
        m_pMp3Encoder->flush();
        if (m_pMp3Encoder->close() != 0 && !m_nOutputError) m_nOutputError = m_pMp3Encoder->writeError();
    }
    release();
}

// Frees only the conversion state; the ring and both outputs stay, since end() and finishOutputs()
// deal with them. Repeated calls find nothing left to free.
void AudioResample::release() {
    m_srcData.reset();
    m_dstData.reset();
    m_pSwrContext.reset();
}
