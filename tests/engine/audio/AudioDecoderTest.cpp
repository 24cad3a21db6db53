#include <gtest/gtest.h>

#include <string>

#include "AudioTestSignals.h"
#include "engine/audio/AudioDecoder.h"
#include "support/TestSupport.h"

namespace {

void putLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A mono 16-bit WAV whose header claims the given rate, over dataBytes bytes of a ramp.
std::string wavAtRate(uint32_t sampleRate, uint32_t dataBytes) {
    std::string wav = "RIFF";
    putLe(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);  // PCM
    putLe(wav, 1, 2);  // mono
    putLe(wav, sampleRate, 4);
    putLe(wav, sampleRate * 2, 4);
    putLe(wav, 2, 2);
    putLe(wav, 16, 2);
    wav += "data";
    putLe(wav, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i) wav += char(i * 7);
    return wav;
}

}  // namespace

TEST(AudioDecoder, ReadAllKeepsToWhatTheFileCanHold) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    // 2048 samples at 1 Hz are 34 minutes: 90 million samples at 44 100 Hz, from a 4 KB file.
    const std::string path = dir.file("one-hertz.wav");
    const std::string wav = wavAtRate(1, 4096);
    testsupport::writeFile(path, wav);
    auto decoder = engine::AudioDecoder::open(path, audiotest::kRate);
    ASSERT_TRUE(decoder);
    const std::vector<int16_t> pcm = decoder->readAll();
    EXPECT_GT(pcm.size(), 1u << 16);  // more than one conversion block: what the resampler held came out
    EXPECT_LE(pcm.size(), (wav.size() + 1) * 2048);
    EXPECT_TRUE(log.contains(path + " decodes to more than"));

    // An ordinary file is read whole.
    const std::string tone = dir.file("tone.wav");
    audiotest::writeToneWav(tone, {{440, 1000}});
    auto toneDecoder = engine::AudioDecoder::open(tone, audiotest::kRate);
    ASSERT_TRUE(toneDecoder);
    EXPECT_EQ(toneDecoder->readAll().size(), static_cast<size_t>(audiotest::kRate));
}

// A header claiming hundreds of MHz would make each conversion take seconds: such a file is refused.
TEST(AudioDecoder, RefusesRatesNoSoundHas) {
    testsupport::TempDir dir;
    for (const uint32_t rate : {775369518u, 768001u}) {
        const std::string path = dir.file("fast-" + std::to_string(rate) + ".wav");
        testsupport::writeFile(path, wavAtRate(rate, 4096));
        EXPECT_FALSE(engine::AudioDecoder::open(path, audiotest::kRate)) << rate;
    }
    const std::string highest = dir.file("768k.wav");
    testsupport::writeFile(highest, wavAtRate(768000, 4096));
    auto decoder = engine::AudioDecoder::open(highest, audiotest::kRate);
    ASSERT_TRUE(decoder);
    EXPECT_NEAR(double(decoder->readAll().size()), 2048.0 * 44100 / 768000, 2);
}

// Two MP3 files joined into one: the second half's frames have another layout or rate than the
// first's. Every frame is converted to the output the decoder opened with, and nothing is lost.
TEST(AudioDecoder, StreamThatChangesLayoutOrRatePartWay) {
    struct Case {
        const char* name;
        int firstChannels, firstRate, secondChannels, secondRate;
    };
    const Case cases[] = {
        {"stereo then mono", 2, 44100, 1, 44100},
        {"mono then stereo", 1, 44100, 2, 44100},
        {"44.1 kHz then 22.05 kHz", 1, 44100, 1, 22050},
    };
    testsupport::TempDir dir;
    audiotest::writeToneWav(dir.file("low.wav"), {{440, 1000}});
    audiotest::writeToneWav(dir.file("high.wav"), {{660, 1000}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = dir.file("first.mp3");
        const std::string second = dir.file("second.mp3");
        if (!audiotest::transcode(dir.file("low.wav"), first, c.firstChannels, c.firstRate) ||
            !audiotest::transcode(dir.file("high.wav"), second, c.secondChannels, c.secondRate)) {
            GTEST_SKIP() << "the ffmpeg program is needed to make the fixtures";
        }
        const std::string joined = dir.file("joined.mp3");
        testsupport::writeFile(joined, testsupport::readFile(first) + testsupport::readFile(second));

        auto decoder = engine::AudioDecoder::open(joined, audiotest::kRate);
        ASSERT_TRUE(decoder);
        const int channels = decoder->channels();
        EXPECT_EQ(channels, c.firstChannels);
        const std::vector<int16_t> pcm = decoder->readAll();
        const int frames = int(pcm.size()) / channels;
        // Each part holds a second, give or take the encoder's padding and the decoder's trim.
        EXPECT_NEAR(frames, 2 * audiotest::kRate, audiotest::kRate / 10);
        std::vector<int16_t> asStereo;  // the first channel twice, for the stereo measures
        for (int i = 0; i < frames; ++i) asStereo.insert(asStereo.end(), 2, pcm[size_t(i) * channels]);
        const int quarter = audiotest::kRate / 4;
        EXPECT_NEAR(audiotest::frequencyHz(audiotest::leftChannel(asStereo, quarter, 3 * quarter)), 440, 5);
        EXPECT_NEAR(audiotest::frequencyHz(audiotest::leftChannel(asStereo, 5 * quarter, 7 * quarter)), 660, 5);
        EXPECT_GT(audiotest::rms(audiotest::leftChannel(asStereo, 5 * quarter, 7 * quarter)), 0.2);
    }
}
