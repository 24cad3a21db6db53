/*
 * Drives the MP3 encoder through its call order of init, encode in blocks, flush and close, then
 * judges the outcome from outside: by decoding the file, by the captured log, by the reported
 * error or by a directory staying empty. Here init and close signal success with 0, while encode
 * and flush return a byte count or a negative number on failure. The mono tests pass the same
 * buffer as left and right input.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "AudioFixtures.h"
#include "android/audio/Mp3Encoder.h"
#include "support/TestSupport.h"

TEST(Mp3Encoder, DecodesToTheInputLength) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string path = dir.file("tone.mp3");
    auto samples = audiotest::tone(440, 1500);
    char address[32] = {};
    {
        Mp3Encoder encoder;
        ASSERT_EQ(encoder.init(44100, 1, 44100, 128, 5, path), 0);
        // The final block takes whatever is left, so the whole tone reaches the encoder; dropping
        // the tail would break the length check below.
        for (size_t at = 0; at < samples.size(); at += 2048) {
            const int n = static_cast<int>(std::min<size_t>(2048, samples.size() - at));
            ASSERT_GE(encoder.encode(samples.data() + at, samples.data() + at, n), 0);
        }
        EXPECT_GT(encoder.flush(), 0);
        EXPECT_EQ(encoder.close(), 0);
        // The address is saved while the encoder is alive, because the destructor's log line is
        // checked after the scope has ended.
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(&encoder));
        EXPECT_TRUE(log.contains(std::string("constructor Mp3Encoder:") + address));
    }
    EXPECT_TRUE(log.contains(std::string("~Mp3Encoder:") + address));
    // The info tag written at close tells the decoder the encoder's delay and padding.
    int rate = 0;
    EXPECT_EQ(audiotest::decodedSamples(path, &rate), static_cast<long long>(samples.size()));
    EXPECT_EQ(rate, 44100);
}

TEST(Mp3Encoder, WriteFailuresAreReportedAtClose) {
    const std::string full = testsupport::fullDevice();
    if (full.empty()) GTEST_SKIP() << "/dev/full is not the full device here";
    auto samples = audiotest::tone(440, 3000);
    Mp3Encoder encoder;
    ASSERT_EQ(encoder.init(44100, 1, 44100, 128, 5, full), 0);
    // Results are ignored here: bytes may still sit in a buffer, so the test demands the error
    // only from close and writeError.
    for (size_t at = 0; at + 2048 <= samples.size(); at += 2048) encoder.encode(samples.data() + at, samples.data() + at, 2048);
    encoder.flush();
    EXPECT_NE(encoder.close(), 0);
    EXPECT_EQ(encoder.writeError(), ENOSPC);
}

TEST(Mp3Encoder, LargeBlockIsEncodedNotRefused) {
    testsupport::TempDir dir;
    const std::string path = dir.file("big.mp3");
    // Ten seconds in one call: far more MP3 bytes than a fixed 4096-byte buffer holds.
    auto samples = audiotest::tone(1000, 10000, 44100, 2);
    Mp3Encoder encoder;
    ASSERT_EQ(encoder.init(44100, 2, 44100, 320, 5, path), 0);
    // The count is per channel, so the 882000 interleaved values are passed as 441000.
    const int produced = encoder.encodeInterleaved(samples.data(), static_cast<int>(samples.size() / 2));
    EXPECT_GT(produced, 4096);
    EXPECT_GT(encoder.flush(), 0);
    encoder.close();
    int channels = 0;
    const long long decoded = audiotest::decodedSamples(path, nullptr, &channels);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(decoded, static_cast<long long>(samples.size() / 2));
    // The bound for 441000 samples is 551250 + 7200 = 558450 bytes.
    EXPECT_EQ(Mp3Encoder::mp3BufferBytes(441000), 441000u * 5 / 4 + 7200);
}

TEST(Mp3Encoder, EmptyPathEncodesWithoutAFile) {
    testsupport::TempDir dir;
    auto samples = audiotest::tone(440, 500);
    Mp3Encoder encoder;
    ASSERT_EQ(encoder.init(44100, 1, 44100, 128, 5, ""), 0);
    // Bytes are summed over encode and flush, since a single encode call may return 0 while the
    // input is still being collected.
    int total = 0;
    for (size_t at = 0; at + 1024 <= samples.size(); at += 1024) total += encoder.encode(samples.data() + at, samples.data() + at, 1024);
    total += encoder.flush();
    EXPECT_GT(total, 0);
    EXPECT_EQ(encoder.close(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Mp3Encoder, UseAfterCloseIsAnError) {
    Mp3Encoder encoder;
    EXPECT_EQ(encoder.init(44100, 1, 44100, 128, 5, ""), 0);
    encoder.close();
    short samples[16] = {};
    // A negative result is required because 0 is a legal answer for a block that yields no bytes
    // yet.
    EXPECT_LT(encoder.encode(samples, samples, 16), 0);
    EXPECT_LT(encoder.flush(), 0);
}
