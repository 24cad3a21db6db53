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
