/*
 * Drives AudioResample end to end: 16-bit samples go in through pushAudioData, a worker passes
 * them on or converts them, and the results are read back from the WAV and MP3 files it wrote. The
 * order is initResample, pushes, then end, which pushAll bundles for most of the tests. Files are
 * read after the inner scope has destroyed the resampler, since its destruction completes them.
 * Signals are tones or ramps whose length, pitch and clamping can be worked out beforehand, and
 * LogCapture shows the sizes and ring positions that the files cannot.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "AudioFixtures.h"
#include "android/audio/AudioResample.h"
#include "android/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

const int S16 = AV_SAMPLE_FMT_S16;

// Pushes samples in host-sized blocks, faster than real time, then ends.
void pushAll(AudioResample& resampler, std::vector<short> samples, int blockSamples, float gain = 1.0f) {
    // Steps by blockSamples and shortens the last block to what is left: 5000 samples in blocks of
    // 777 make six full pushes and one of 338.
    for (size_t at = 0; at < samples.size(); at += blockSamples) {
        const int n = static_cast<int>(std::min<size_t>(blockSamples, samples.size() - at));
        // samples is this function's own copy, so a writable pointer can be handed over while the
        // caller's vector stays usable for comparison.
        resampler.pushAudioData(samples.data() + at, n, gain);
    }
    resampler.end();
}

}  // namespace

TEST(AudioResample, SameFormatPassesThroughWithGainAndKeepsThePartialBlock) {
    testsupport::TempDir dir;
    std::vector<short> samples(5000);  // not a whole number of 2048-byte blocks
    // Doubled, 20000 and -20000 pass the two 16-bit limits, while the 100 put at index 1 stays in
    // range, so clamping and plain gain show in one run.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i % 2 ? 20000 : -20000);
    samples[1] = 100;
    const std::string wav = dir.file("out.wav");
    {
        AudioResample resampler;
        ASSERT_EQ(resampler.initResample("", wav, 1, 44100, S16, 1, 44100, S16, 1.0f), 0);
        pushAll(resampler, samples, 777, 2.0f);
    }
    // 10000 bytes are four blocks of 2048 and 1808 bytes more; the size check fails if that
    // remainder is dropped at the end.
    const auto out = audiotest::readWavSamples(wav);
    ASSERT_EQ(out.size(), samples.size());
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[3], 32767);
    EXPECT_EQ(out.back(), 32767);
}

TEST(AudioResample, SameFormatPassesThroughAnyChannelCount) {
    // The byte counts are not multiples of 2048 (38400 is 18.75 blocks), and at 3 or 6 channels a
    // block boundary also falls inside a frame of 6 or 12 bytes.
    struct Case {
        int channels;
        int pushedSamples;
        size_t dataBytes;
    } cases[] = {{4, 19200, 38400}, {3, 9003, 18006}, {6, 1200, 2400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        testsupport::TempDir dir;
        std::vector<short> samples(c.pushedSamples);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i % 1000 - 500);
        const std::string wav = dir.file("out.wav");
        {
            AudioResample resampler;
            ASSERT_EQ(resampler.initResample("", wav, c.channels, 48000, S16, c.channels, 48000, S16, 0.5f), 0);
            pushAll(resampler, samples, 960 * c.channels, 2.0f);  // gains multiply: unity
        }
        WavInFile check(wav.c_str());
        EXPECT_EQ(check.getNumChannels(), c.channels);
        EXPECT_EQ(check.getSampleRate(), 48000u);
        EXPECT_EQ(check.getBytesPerSample(), static_cast<unsigned>(2 * c.channels));
        EXPECT_EQ(check.getDataSizeInBytes(), c.dataBytes);
        EXPECT_EQ(check.storedDataBytes(), static_cast<int64_t>(c.dataBytes));
        EXPECT_EQ(audiotest::readWavSamples(wav), samples);
    }
    // Converting, or writing an MP3, takes mono or stereo only.
    testsupport::TempDir dir;
    AudioResample converting, withMp3;
    // Here only the rates differ, 48000 against 44100, which is enough to need a conversion; the
    // next call keeps the format and is refused for its MP3 path.
    EXPECT_EQ(converting.initResample("", dir.file("c.wav"), 4, 48000, S16, 4, 44100, S16, 1.0f), -1);
    EXPECT_EQ(withMp3.initResample(dir.file("m.mp3"), dir.file("m.wav"), 4, 48000, S16, 4, 48000, S16, 1.0f), -1);
}

TEST(AudioResample, RaiseVolumeTruncatesAndClamps) {
    short samples[] = {20000, -20000, 3, -3};
    AudioResample::RaiseVolume(reinterpret_cast<char*>(samples), sizeof samples, 1, 2.0f);
    EXPECT_EQ(samples[0], 32767);
    EXPECT_EQ(samples[1], -32768);
    EXPECT_EQ(samples[2], 6);
    short halves[] = {3, -3, 1001};
    // Five bytes are two whole samples and half of the third, so 1001 must stay. One halving of 3
    // truncates to 1; the expected 0 fits a factor applied twice, 3 to 0.75.
    AudioResample::RaiseVolume(reinterpret_cast<char*>(halves), 5, 2, 0.5f);  // the odd byte is left alone
    EXPECT_EQ(halves[0], 0);
    EXPECT_EQ(halves[1], 0);
    EXPECT_EQ(halves[2], 1001);
}

TEST(AudioResample, ConversionsKeepLengthAndPitch) {
    // Expected capacities follow from 1024 input frames: 1024 * 44100 / 48000 = 940.8, rounded up
    // to 941, and 1024 * 44100 / 22050 = 2048.
    struct Case {
        int inChannels, inRate, outChannels, outRate;
        double toneHz;
        int pushSamples;
        const char* firstCapacityLog;  // the destination capacity before any growth
        const char* setupLog;          // the formats, on the Android log
    } cases[] = {
        {2, 48000, 1, 44100, 1000, 4410, "dstSamples:941", "2 48000 1 1 44100 1 samples:1024"},
        {1, 22050, 2, 44100, 500, 1000, "dstSamples:2048", "1 22050 1 2 44100 1 samples:1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inRate) + " x" + std::to_string(c.inChannels));
        testsupport::TempDir dir;
        testsupport::LogCapture log;
        const int inputMs = 2000;
        const auto input = audiotest::tone(c.toneHz, inputMs, c.inRate, c.inChannels);
        const std::string wav = dir.file("out.wav");
        const std::string mp3 = dir.file("out.mp3");
        {
            AudioResample resampler;
            ASSERT_EQ(resampler.initResample(mp3, wav, c.inChannels, c.inRate, S16, c.outChannels, c.outRate, S16, 1.0f), 0);
            pushAll(resampler, input, c.pushSamples);
        }
        EXPECT_TRUE(log.contains(c.firstCapacityLog));
        EXPECT_TRUE(log.contains(c.setupLog));
        WavInFile check(wav.c_str());
        EXPECT_EQ(check.getSampleRate(), static_cast<unsigned>(c.outRate));
        EXPECT_EQ(check.getNumChannels(), c.outChannels);
        const auto out = audiotest::readWavSamples(wav);
        // Everything pushed comes out: the exact ratio, within the resampler's rounding.
        const double frames = static_cast<double>(out.size()) / c.outChannels;
        EXPECT_NEAR(frames, inputMs * c.outRate / 1000.0, 4);
        EXPECT_NEAR(audiotest::zeroCrossingHz(out, c.outRate, c.outChannels, c.outChannels - 1), c.toneHz, 2.0);
        int channels = 0;
        const long long decoded = audiotest::decodedSamples(mp3, nullptr, &channels);
        EXPECT_EQ(channels, c.outChannels);
        // MP3 frames hold a fixed number of samples, so an exact match needs the decoder to drop
        // the encoder's delay and padding.
        EXPECT_EQ(decoded, static_cast<long long>(frames));
    }
}

TEST(AudioResample, LowOutputRatesConvertEveryBlock) {
    // At these ratios the first blocks only fill the filter and give no sample yet.
    for (const int outRate : {1000, 1400, 8000}) {
        SCOPED_TRACE(outRate);
        testsupport::TempDir dir;
        const std::string wav = dir.file("low.wav");
        const auto input = audiotest::tone(100, 8000);  // 8 s: more than half the ring
        {
            AudioResample resampler;
            ASSERT_EQ(resampler.initResample("", wav, 1, 44100, S16, 1, outRate, S16, 1.0f), 0);
            // 882 samples are 20 ms; at 1000 Hz out that is 20 samples, and 1024 input samples
            // give about 23.
            pushAll(resampler, input, 882);
            // Asked after end(), so blocks that gave no output yet must not have been counted as
            // failures.
            EXPECT_FALSE(resampler.conversionFailed());
            EXPECT_EQ(resampler.finishOutputs(), 0);
        }
        const auto out = audiotest::readWavSamples(wav);
        EXPECT_NEAR(static_cast<double>(out.size()), 8.0 * outRate, outRate * 0.01 + 2);
    }
}

TEST(AudioResample, OutputWriteFailuresAreReported) {
    const std::string full = testsupport::fullDevice();
    if (full.empty()) GTEST_SKIP() << "/dev/full is not the full device here";
    const auto input = audiotest::tone(440, 2000, 48000, 2);
    for (const bool toMp3 : {false, true}) {
        SCOPED_TRACE(toMp3 ? "mp3" : "wav");
        testsupport::TempDir dir;
        AudioResample resampler;
        // Opening the full device works and init still returns 0; the error appears once data is
        // written. Only one output is on the device each time, so the name returned by
        // finishOutputs can be checked.
        ASSERT_EQ(resampler.initResample(toMp3 ? full : "", toMp3 ? dir.file("o.wav") : full, 2,
                                         48000, S16, 1, 44100, S16, 1.0f),
                  0);
        pushAll(resampler, input, 1920);
        std::string failed;
        EXPECT_EQ(resampler.finishOutputs(&failed), ENOSPC);
        EXPECT_EQ(failed, full);
    }
}

TEST(AudioResample, EndRightAfterInitAndIgnoredPushes) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("empty.wav");
    const std::string mp3 = dir.file("empty.mp3");
    {
        AudioResample resampler;
        ASSERT_EQ(resampler.initResample(mp3, wav, 1, 44100, S16, 1, 44100, S16, 1.0f), 0);
        resampler.end();
        short late[64] = {};
        resampler.pushAudioData(late, 64, 1.0f);  // after end: ignored
    }
    // Late samples reaching the file would add to these 56 bytes, which are written without audio.
    EXPECT_EQ(testsupport::readFile(wav).size(), 56u);
    EXPECT_GT(testsupport::readFile(mp3).size(), 0u);  // LAME's flushed frames

    const std::string unusedMp3 = dir.file("unused.mp3");
    AudioResample noWav;
    // Init returns 0 here too, so 0 alone does not mean that outputs exist; push and end must then
    // do nothing.
    EXPECT_EQ(noWav.initResample(unusedMp3, "", 1, 44100, S16, 1, 44100, S16, 1.0f), 0);
    short samples[64] = {};
    noWav.pushAudioData(samples, 64, 1.0f);
    noWav.end();
    EXPECT_FALSE(std::filesystem::exists(unusedMp3));  // nothing was set up

    AudioResample floats;
    EXPECT_EQ(floats.initResample("", wav, 1, 44100, AV_SAMPLE_FMT_FLT, 1, 48000, S16, 1.0f), -1);
}

TEST(AudioResample, DestroyedWithoutEndStillWritesEverything) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("out.wav");
    const std::string mp3 = dir.file("out.mp3");
    const auto input = audiotest::tone(440, 500, 48000, 2);
    {
        AudioResample resampler;
        ASSERT_EQ(resampler.initResample(mp3, wav, 2, 48000, S16, 1, 44100, S16, 1.0f), 0);
        std::vector<short> samples = input;
        // All 24000 frames go in with one call and the resampler is destroyed straight away, so
        // its destructor has to see that the queued samples are converted: 24000 * 44100 / 48000 =
        // 22050.
        resampler.pushAudioData(samples.data(), static_cast<int>(samples.size()), 1.0f);
    }
    EXPECT_NEAR(static_cast<double>(audiotest::readWavSamples(wav).size()), 22050, 4);
    EXPECT_GE(audiotest::decodedSamples(mp3), 22050 - 4);
}

TEST(AudioResample, RealTimePushesArriveWhileRunning) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string wav = dir.file("live.wav");
    {
        AudioResample resampler;
        ASSERT_EQ(resampler.initResample("", wav, 1, 44100, S16, 1, 44100, S16, 1.0f), 0);
        std::vector<short> block(4096, 1234);
        // 4096 samples are 8192 bytes, exactly four blocks of 2048, so the worker can empty the
        // ring without a partial block that waits for end().
        resampler.pushAudioData(block.data(), 4096, 1.0f);
        // The worker drains whole blocks on its own, well before end().
        bool drained = false;
        // Polls for about 5 s at most. The message must come before end() is called, or the final
        // drain could satisfy it.
        for (int i = 0; i < 500 && !drained; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            drained = log.contains("read rPos:8192 wPos:8192");
        }
        EXPECT_TRUE(drained);
        resampler.end();
    }  // the writer completes the WAV header on destruction
    const auto out = audiotest::readWavSamples(wav);
    EXPECT_EQ(out.size(), 4096u);
}
