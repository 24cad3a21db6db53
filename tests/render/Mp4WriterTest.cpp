#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "render/Mp4Writer.h"
#include "support/TestSupport.h"

namespace {

constexpr int kSize = 64;
constexpr int kFps = 30;
constexpr int kFrames = 45;          // 1.5 s of pictures
constexpr int kRate = 44100;
constexpr size_t kSamples = 100000;  // about 2.27 s, more than the writer queues: the last AAC frame is a partial one

// A 440 Hz tone, so that every AAC frame differs from its neighbours.
std::vector<int16_t> tone() {
    std::vector<int16_t> samples(kSamples);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    return samples;
}

Mp4Settings smallFilm() {
    Mp4Settings settings;
    settings.width = kSize;
    settings.height = kSize;
    settings.fps = kFps;
    settings.threads = 1;
    settings.sampleRate = kRate;
    return settings;
}

// A film of kFrames grey pictures and the tone, the sound handed over in blocks of
// `blockSamples` after each picture (the rest at the end), as the film export does.
std::string writeFilm(const std::string& path, size_t blockSamples) {
    Mp4Settings settings = smallFilm();
    settings.soundAlongPictures = true;
    Mp4Writer writer;
    std::string error;
    if (!writer.open(path, settings, &error)) return "open: " + error;
    const std::vector<int16_t> sound = tone();
    std::vector<unsigned char> picture(size_t(kSize) * kSize * 3 / 2, 128);
    size_t written = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        picture[size_t(frame)] = 255;  // a picture of its own
        if (!writer.writeVideo(picture.data(), frame)) return "video: " + writer.lastError();
        const size_t count = std::min(blockSamples, sound.size() - written);
        if (count > 0 && !writer.writeAudio(sound.data() + written, count)) return "audio: " + writer.lastError();
        written += count;
    }
    if (written < sound.size() && !writer.writeAudio(sound.data() + written, sound.size() - written))
        return "audio: " + writer.lastError();
    if (!writer.finish(&error, kFrames)) return "finish: " + error;
    return "";
}

// Packets per stream kind and the sound's last time stamp plus duration, in samples.
struct Streams {
    int videoPackets = 0;
    int audioPackets = 0;
    long long audioEnd = 0;
};

Streams readStreams(const std::string& path) {
    Streams streams;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return streams;
    avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++streams.videoPackets;
        } else {
            ++streams.audioPackets;
            streams.audioEnd = av_rescale_q(packet->pts + packet->duration, stream->time_base, AVRational{1, kRate});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return streams;
}

// The sound is encoded beside the pictures on a thread of its own: however the caller cuts it
// into blocks (smaller than an AAC frame, a frame's worth, more than the queue holds at once),
// every sample reaches the file in order and the file is the same, byte for byte.
TEST(Mp4WriterTest, TheFilmIsTheSameWhateverBlocksTheSoundComesIn) {
    testsupport::TempDir dir;
    const size_t blocks[] = {1470, 1, 1024, 5000, 3 * kRate};
    std::string first;
    for (size_t block : blocks) {
        const std::string path = dir.file("film-" + std::to_string(block) + ".mp4");
        ASSERT_EQ(writeFilm(path, block), "") << block;
        const std::string bytes = testsupport::readFile(path);
        if (first.empty()) {
            first = bytes;
            const Streams streams = readStreams(path);
            EXPECT_EQ(streams.videoPackets, kFrames);
            // The samples and the encoder's 1024 of priming, in AAC frames of 1024, the last one partly filled.
            EXPECT_EQ(streams.audioPackets, int((kSamples + 1024 + 1023) / 1024));
            EXPECT_NEAR(double(streams.audioEnd), double(kSamples), 1024);
        } else {
            EXPECT_TRUE(bytes == first) << "blocks of " << block << " samples give another file";
        }
    }
}

// A picture repeated without its pixels is the one written last: the film is the one of
// every picture written whole.
TEST(Mp4WriterTest, ARepeatedPictureIsThePictureWrittenLast) {
    testsupport::TempDir dir;
    const auto film = [&](const std::string& name, bool repeat) {
        Mp4Writer writer;
        Mp4Settings settings = smallFilm();
        settings.audioChannels = 0;
        std::string error;
        if (!writer.open(dir.file(name), settings, &error)) return "open: " + error;
        std::vector<unsigned char> picture(size_t(kSize) * kSize * 3 / 2);
        for (int frame = 0; frame < 12; ++frame) {
            const bool drawn = frame % 4 == 0;  // a picture of its own every fourth frame
            if (drawn) std::fill(picture.begin(), picture.end(), (unsigned char)(40 + frame * 15));
            const bool ok = repeat && !drawn ? writer.repeatVideo(frame) : writer.writeVideo(picture.data(), frame);
            if (!ok) return "frame " + std::to_string(frame) + ": " + writer.lastError();
        }
        return writer.finish(&error, 12) ? testsupport::readFile(dir.file(name)) : "finish: " + error;
    };
    const std::string whole = film("whole.mp4", false);
    ASSERT_GT(whole.size(), 1000u) << whole;
    EXPECT_TRUE(film("repeated.mp4", true) == whole);

    Mp4Writer writer;
    std::string error;
    Mp4Settings settings = smallFilm();
    settings.audioChannels = 0;
    ASSERT_TRUE(writer.open(dir.file("none.mp4"), settings, &error)) << error;
    EXPECT_FALSE(writer.repeatVideo(0));
    EXPECT_EQ(writer.lastError(), "no picture to repeat");
}

}  // namespace
