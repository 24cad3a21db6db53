/*
 * Makes and measures audio for tests: it synthesises tones, writes and reads WAV files, estimates
 * a channel's frequency, counts what FFmpeg decodes from a file and reads little-endian header
 * fields. Sample vectors are interleaved, so sample c of frame i is at i * channels + c.
 */
#include "AudioFixtures.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "android/audio/WavFile.h"

namespace audiotest {

std::vector<short> tone(double hz, int ms, int sampleRate, int channels, double amplitude) {
    // The 64-bit product matters for long tones: 48000 * 60000 is 2.88 billion, more than an int
    // holds. 44100 Hz for 20 ms gives 882 frames.
    const int frames = static_cast<int>(int64_t{sampleRate} * ms / 1000);
    std::vector<short> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // The amplitude must stay within 32767 to fit a short. Every channel gets the same value.
        const auto v = static_cast<short>(amplitude * std::sin(2 * M_PI * hz * i / sampleRate));
        for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = v;
    }
    return samples;
}

void writeWav(const std::string& path, const std::vector<short>& samples, int sampleRate, int channels) {
    WavOutFile out(path.c_str(), sampleRate, 16, channels);
    // The count covers the samples of all channels, not frames.
    out.write(samples.data(), static_cast<int>(samples.size()));
}

std::vector<short> readWavSamples(const std::string& path) {
    WavInFile in(path.c_str());
    std::vector<short> all;
    short block[4096];
    int n;
    while ((n = in.read(block, 4096)) > 0) all.insert(all.end(), block, block + n);
    return all;
}

double zeroCrossingHz(const std::vector<short>& samples, int sampleRate, int channels, int channel) {
    long long crossings = 0;
    long long first = -1, last = -1;
    const size_t frames = samples.size() / channels;
    for (size_t i = 1; i < frames; ++i) {
        // Counts only rising crossings, so there is one per period.
        if (samples[(i - 1) * channels + channel] < 0 && samples[i * channels + channel] >= 0) {
            if (first < 0) first = static_cast<long long>(i);
            last = static_cast<long long>(i);
            ++crossings;
        }
    }
    // Silence or less than one full period gives 0 and avoids dividing by zero.
    if (crossings < 2) return 0;
    // n crossings span n - 1 periods: at 8000 Hz, crossings at frames 8, 16 and 24 give 2 * 8000 /
    // 16 = 1000 Hz.
    return (crossings - 1) * static_cast<double>(sampleRate) / (last - first);
}

// Returns samples per channel, or -1 if the file cannot be opened or has no decodable audio.
// sampleRate and channels may be null.
long long decodedSamples(const std::string& path, int* sampleRate, int* channels) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    // Set up only after a successful open, as a failed one leaves no context to close. From here
    // on every return closes the file.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> formatGuard(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0) return -1;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return -1;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codecContext = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> codecGuard(&codecContext, avcodec_free_context);
    avcodec_parameters_to_context(codecContext, format->streams[stream]->codecpar);
    if (avcodec_open2(codecContext, codec, nullptr) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    long long total = 0;
    // One packet may yield no frame or several, so this reads until the decoder has none left.
    auto drain = [&] {
        while (avcodec_receive_frame(codecContext, frame) == 0) total += frame->nb_samples;
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codecContext, packet) == 0) drain();
        av_packet_unref(packet);
    }
    // A null packet makes the decoder release the frames it still holds; without it the end of the
    // file would be missing from the total.
    avcodec_send_packet(codecContext, nullptr);
    drain();
    if (sampleRate) *sampleRate = codecContext->sample_rate;
    if (channels) *channels = codecContext->ch_layout.nb_channels;
    av_frame_free(&frame);
    av_packet_free(&packet);
    return total;
}

uint32_t le32(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    // Goes from the highest byte down: 44 AC 00 00 gives 0xAC44, or 44100. Reading past the end
    // throws, since at() checks the range.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return v;
}

uint16_t le16(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                 (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

}  // namespace audiotest
