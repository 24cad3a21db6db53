#include "engine/audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/FfmpegPtr.h"
#include "engine/base/Interrupt.h"
#include "engine/base/Log.h"
#include "engine/base/MediaInput.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// No sound held whole in memory is longer than this.
constexpr long long kMaxReadAllSeconds = 3600;
// Output samples per byte of the file: well above what the most compressed audio gives (silent
// AAC frames of a few bytes decoded to 48 kHz), far below what a header claiming 1 Hz expands to.
constexpr long long kMaxSamplesPerFileByte = 2048;
// At most this many frames come out of one conversion, so that a header claiming a tiny rate
// cannot make one packet expand into gigabytes.
constexpr int kMaxConvertFrames = 1 << 16;
// No real sound is sampled faster; a header claiming hundreds of MHz would make every
// conversion crawl through a filter of that ratio.
constexpr int kMaxInputRate = 768000;

bool convertibleRate(int rate) { return rate > 0 && rate <= kMaxInputRate; }

std::string errorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

}  // namespace

struct AudioDecoder::Impl {
    MediaInputPtr format;
    AVCodecContextPtr codec;
    SwrContextPtr resampler;
    // Either allocation can fail; open() checks both before it hands out a decoder.
    AVFramePtr frame{av_frame_alloc()};
    AVPacketPtr packet{av_packet_alloc()};
    int streamIndex = -1;
    bool inputEnded = false;    // no more packets: the decoder is being drained
    bool resamplerFlushed = false;
    // After a seek: audio before this time (in seconds) is dropped.
    double dropBeforeSec = -1;

    // What the resampler was set up for. A stream may change any of these part-way (two files
    // joined, a damaged header): such a frame gets a resampler of its own before it is converted.
    AVChannelLayout inLayout = {};
    int inRate = 0;
    int inFormat = AV_SAMPLE_FMT_NONE;

    ~Impl() { av_channel_layout_uninit(&inLayout); }

    // Sets the resampler up for input of this layout, rate and format; false when it can't be.
    bool resetResampler(const AVChannelLayout& layout, int rate, int format, int outRate, int outChannels) {
        SwrContext* raw = nullptr;
        AVChannelLayout newLayout = {};  // av_channel_layout_copy frees what the target holds first
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&newLayout, layout.nb_channels);
        } else if (av_channel_layout_copy(&newLayout, &layout) < 0) {
            return false;
        }
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        int err = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outRate, &newLayout,
                                      static_cast<AVSampleFormat>(format), rate, 0, nullptr);
        resampler.reset(raw);
        av_channel_layout_uninit(&inLayout);
        inRate = 0;
        if (err < 0 || swr_init(raw) < 0) {
            av_channel_layout_uninit(&newLayout);
            resampler.reset();
            return false;
        }
        inLayout = newLayout;  // takes over what newLayout holds
        inRate = rate;
        inFormat = format;
        resamplerFlushed = false;
        return true;
    }

    bool resetResampler(int outRate, int outChannels) {
        return resetResampler(codec->ch_layout, codec->sample_rate, codec->sample_fmt, outRate, outChannels);
    }

    // True when the frame's samples are what the resampler expects.
    bool resamplerFits(const AVFrame& input) const {
        if (!resampler || input.sample_rate != inRate || input.format != inFormat ||
            input.ch_layout.nb_channels != inLayout.nb_channels) {
            return false;
        }
        return input.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_compare(&input.ch_layout, &inLayout) == 0;
    }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path, int outSampleRate) {
    auto impl = std::make_unique<Impl>();
    // Relative names go through the engine's search paths, as pictures do.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    const std::string openedPath = fullPath.empty() ? path : fullPath;
    std::string why;
    impl->format = openMediaInput(openedPath, nullptr, &why);
    if (!impl->format) {
        log("AudioDecoder: can't open audio file %s: %s", path.c_str(), why.c_str());
        return nullptr;
    }
    AVFormatContext* rawFormat = impl->format.get();
    const AVCodec* decoder = nullptr;
    impl->streamIndex = av_find_best_stream(rawFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (impl->streamIndex < 0 || !decoder) {
        log("AudioDecoder: no audio stream in %s", path.c_str());
        return nullptr;
    }
    AVStream* stream = rawFormat->streams[impl->streamIndex];
    impl->codec.reset(avcodec_alloc_context3(decoder));
    if (!impl->codec || avcodec_parameters_to_context(impl->codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(impl->codec.get(), decoder, nullptr) < 0 || !convertibleRate(impl->codec->sample_rate) ||
        impl->codec->ch_layout.nb_channels <= 0) {
        log("AudioDecoder: can't decode audio of %s", path.c_str());
        return nullptr;
    }
    int outChannels = std::min(impl->codec->ch_layout.nb_channels, 2);
    if (!impl->resetResampler(outSampleRate, outChannels) || !impl->frame || !impl->packet) {
        log("AudioDecoder: can't convert audio of %s", path.c_str());
        return nullptr;
    }

    std::unique_ptr<AudioDecoder> result(new AudioDecoder(std::move(impl)));
    result->m_path = path;
    result->m_outSampleRate = outSampleRate;
    result->m_outChannels = outChannels;
    struct stat file {};
    if (::stat(openedPath.c_str(), &file) == 0 && S_ISREG(file.st_mode)) result->m_fileSizeBytes = file.st_size;
    if (rawFormat->duration > 0) {
        result->m_durationMs = rawFormat->duration / (AV_TIME_BASE / 1000);
    } else if (stream->duration > 0) {
        result->m_durationMs = static_cast<long long>(stream->duration * av_q2d(stream->time_base) * 1000);
    }
    return result;
}

// Leftovers stay in m_pending for the next call. With 1152 stereo frames pending and maxFrames
// 1000, it copies 1000, moves the offset to 2000 samples and leaves 152 frames. The count falls
// short of maxFrames only when decodeMore() returns false.
int AudioDecoder::read(int16_t* out, int maxFrames) {
    int written = 0;
    while (written < maxFrames) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            if (!decodeMore()) break;
            continue;
        }
        size_t availableFrames = (m_pending.size() - m_pendingOffset) / m_outChannels;
        size_t frames = std::min<size_t>(availableFrames, maxFrames - written);
        std::memcpy(out + static_cast<size_t>(written) * m_outChannels, m_pending.data() + m_pendingOffset,
                    frames * m_outChannels * sizeof(int16_t));
        m_pendingOffset += frames * m_outChannels;
        written += static_cast<int>(frames);
    }
    return written;
}

bool AudioDecoder::readEach(long long maxMs, const std::function<bool(const int16_t* pcm, int frames)>& take) {
    long long maxSamples = kMaxReadAllSeconds * m_outSampleRate * m_outChannels;
    if (m_fileSizeBytes >= 0) maxSamples = std::min(maxSamples, (m_fileSizeBytes + 1) * kMaxSamplesPerFileByte);
    const bool cutAtMaxMs = maxMs >= 0 && maxMs * m_outSampleRate / 1000 * m_outChannels < maxSamples;
    if (cutAtMaxMs) maxSamples = maxMs * m_outSampleRate / 1000 * m_outChannels;
    const long long chunkFrames = 8192;
    std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames) * m_outChannels);
    long long samplesRead = 0;
    for (;;) {
        const long long roomFrames = (maxSamples - samplesRead) / m_outChannels;
        if (roomFrames <= 0) {
            if (!cutAtMaxMs)
                log("AudioDecoder: %s decodes to more than %lld samples; the rest is left out", m_path.c_str(),
                    maxSamples);
            return true;
        }
        if (interruptRequested()) {
            log("AudioDecoder: interrupted while decoding %s", m_path.c_str());
            return true;
        }
        const int frames = read(chunk.data(), static_cast<int>(std::min(chunkFrames, roomFrames)));
        if (frames <= 0) return true;
        if (!take(chunk.data(), frames)) return false;
        samplesRead += static_cast<long long>(frames) * m_outChannels;
    }
}

std::vector<int16_t> AudioDecoder::readAll(long long maxMs) {
    try {
        std::vector<int16_t> all;
        readEach(maxMs, [&](const int16_t* pcm, int frames) {
            all.insert(all.end(), pcm, pcm + static_cast<size_t>(frames) * m_outChannels);
            return true;
        });
        return all;
    } catch (const std::bad_alloc&) {
        log("AudioDecoder: not enough memory to hold %s whole", m_path.c_str());
        return {};
    }
}

// Moves the demuxer first; if that fails, the codec and the pending samples are left untouched.
bool AudioDecoder::seekMs(long long positionMs) {
    Impl& d = *m_impl;
    positionMs = std::max(0LL, positionMs);
    AVStream* stream = d.format->streams[d.streamIndex];
    // Timestamps count from the stream's start time, which is not always 0 (MP3 encoder delay).
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Example: 1500 ms at a time base of 1/44100 is 66150 ticks; with a start time of 1105 the
    // target is 67255.
    int64_t target = start + av_rescale_q(positionMs, AVRational{1, 1000}, stream->time_base);
    // The backward flag lands at or before the target, and decodeMore() drops the surplus. If the
    // stream can't be sought by its own ticks, the second call lets FFmpeg pick the stream and
    // takes microseconds.
    if (av_seek_frame(d.format.get(), d.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(d.format.get(), -1, positionMs * (AV_TIME_BASE / 1000), AVSEEK_FLAG_BACKWARD) < 0) {
        log("AudioDecoder: can't seek %s to %lld ms", m_path.c_str(), positionMs);
        return false;
    }
    // Flushing drops buffered audio and also takes the codec out of draining, without which it
    // would accept no packets after the end of the file.
    avcodec_flush_buffers(d.codec.get());
    d.inputEnded = false;
    // Includes the start time because frame timestamps do: 1500 ms with a start of 1105/44100 s
    // gives about 1.525.
    d.dropBeforeSec = positionMs / 1000.0 + start * av_q2d(stream->time_base);
    m_pending.clear();
    m_pendingOffset = 0;
    return d.resetResampler(m_outSampleRate, m_outChannels);
}

int AudioDecoder::convert(const uint8_t* const* planes, int inSamples) {
    SwrContext* resampler = m_impl->resampler.get();
    if (!resampler) return -1;
    const int capacity = std::min(swr_get_out_samples(resampler, inSamples), kMaxConvertFrames);
    const size_t kept = m_pending.size();
    m_pending.resize(kept + static_cast<size_t>(std::max(capacity, 0)) * m_outChannels);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(m_pending.data() + kept)};
    const int converted = swr_convert(resampler, outPlanes, capacity, const_cast<const uint8_t**>(planes), inSamples);
    m_pending.resize(kept + static_cast<size_t>(std::max(converted, 0)) * m_outChannels);
    return converted;
}

bool AudioDecoder::fitResamplerTo(const AVFrame& frame) {
    Impl& d = *m_impl;
    if (d.resamplerFits(frame)) return true;
    // What the old set-up still holds belongs before this frame.
    if (d.resampler && convert(nullptr, 0) < 0) return false;
    if (!convertibleRate(frame.sample_rate) || frame.ch_layout.nb_channels <= 0 ||
        !d.resetResampler(frame.ch_layout, frame.sample_rate, frame.format, m_outSampleRate, m_outChannels)) {
        log("AudioDecoder: %s changes to audio that can't be converted; the rest is left out", m_path.c_str());
        return false;
    }
    return true;
}

// Decodes until some output is pending; false at the end of the file or on a fatal error.
bool AudioDecoder::decodeMore() {
    Impl& d = *m_impl;
    AVFrame* frame = d.frame.get();
    if (!d.resampler) return false;  // the stream changed to something that can't be converted
    // What the resampler kept back from a conversion larger than one block comes first (an empty
    // input, not a missing one, which would end the stream).
    if (!d.resamplerFlushed) {
        const uint8_t* noInput[AV_NUM_DATA_POINTERS] = {};
        if (convert(noInput, 0) > 0) return true;
    }
    while (true) {
        int err = avcodec_receive_frame(d.codec.get(), frame);
        if (err == 0) {
            const uint8_t* planes[AV_NUM_DATA_POINTERS];
            for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) planes[i] = frame->extended_data[i];
            int inSamples = frame->nb_samples;
            if (d.dropBeforeSec >= 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                double startSec = frame->best_effort_timestamp * av_q2d(d.format->streams[d.streamIndex]->time_base);
                int drop = static_cast<int>((d.dropBeforeSec - startSec) * frame->sample_rate + 0.5);
                if (drop >= inSamples) {
                    av_frame_unref(frame);
                    continue;
                }
                if (drop > 0) {
                    int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
                    bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
                    int channels = frame->ch_layout.nb_channels;
                    if (planar) {
                        for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS; ++c)
                            planes[c] += static_cast<size_t>(drop) * bytesPerSample;
                    } else {
                        planes[0] += static_cast<size_t>(drop) * bytesPerSample * channels;
                    }
                    inSamples -= drop;
                }
            }
            d.dropBeforeSec = -1;
            if (!fitResamplerTo(*frame)) {
                av_frame_unref(frame);
                return !m_pending.empty();
            }
            const int converted = convert(planes, inSamples);
            av_frame_unref(frame);
            if (converted < 0) return false;
            if (!m_pending.empty()) return true;
            continue;
        }
        if (err == AVERROR_EOF) {
            if (d.resamplerFlushed) return false;
            d.resamplerFlushed = true;
            return convert(nullptr, 0) > 0;
        }
        if (err != AVERROR(EAGAIN)) {
            log("AudioDecoder: decoding %s stopped: %s", m_path.c_str(), errorText(err).c_str());
            return false;
        }
        if (d.inputEnded) return false;
        err = av_read_frame(d.format.get(), d.packet.get());
        if (err < 0) {
            d.inputEnded = true;
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        if (d.packet->stream_index == d.streamIndex) {
            // A damaged packet is skipped; the decoder resynchronises on the next one.
            avcodec_send_packet(d.codec.get(), d.packet.get());
        }
        av_packet_unref(d.packet.get());
    }
}

}  // namespace engine
