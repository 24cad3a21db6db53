/*
 * Runs the tavo tool's voice-change, resample and mix commands on generated WAV files and checks
 * exit status, messages and the files left behind. Each test works in its own TempDir, so a folder
 * listing shows exactly what a command created. The expected sizes and sample positions follow
 * from what writeWav produces by default, mono 16-bit sound at 44100 Hz, which is 88200 bytes a
 * second. Status 2 stands for refused arguments, while a warning leaves the status at 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ToolFixture.h"
#include "android/audio/AudioResample.h"
#include "android/audio/WavFile.h"
#include "support/TestSupport.h"

using tooltest::namesIn;
using tooltest::tavo;

namespace {

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

// The folder names contain .mp3 and .wav themselves. Cutting takes.wav.d/voice.wav at its first
// .wav would leave "takes" and put the result in the parent folder, so only the extension of the
// last path component may be replaced.
TEST(VoiceChangeCommand, ResultsGoBesideTheInputWhateverTheFoldersAreCalled) {
    testsupport::TempDir dir;
    for (const char* folder : {"old.mp3s", "takes.wav.d"}) std::filesystem::create_directory(dir.file(folder));
    tooltest::writeWav(dir.file("old.mp3s/voice.wav"), 300);
    tooltest::writeWav(dir.file("takes.wav.d/voice.wav"), 300);
    // With no extension to replace, the suffix is simply appended: line becomes line_change.mp3
    // and line_change.wav.
    tooltest::writeWav(dir.file("takes.wav.d/line"), 300);
    // Files the old naming overwrote.
    testsupport::writeFile(dir.file("old.wav"), "unrelated");
    testsupport::writeFile(dir.file("takes_change.mp3"), "unrelated");

    const auto run = tavo({"voice-change", "--pitch", "2", "old.mp3s/voice.wav", "takes.wav.d/voice.wav",
                           "takes.wav.d/line"},
                          dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(dir.file("old.mp3s")),
              (std::vector<std::string>{"voice.wav", "voice_change.mp3", "voice_change.wav"}));
    EXPECT_EQ(namesIn(dir.file("takes.wav.d")),
              (std::vector<std::string>{"line", "line_change.mp3", "line_change.wav", "voice.wav",
                                        "voice_change.mp3", "voice_change.wav"}));
    // The parent folder must have gained nothing, which catches a result written under any other
    // name too.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"old.mp3s", "old.wav", "takes.wav.d", "takes_change.mp3"}));
    EXPECT_EQ(testsupport::readFile(dir.file("old.wav")), "unrelated");
    EXPECT_TRUE(has(run.out, "old.mp3s/voice.wav: "));
    EXPECT_TRUE(has(run.out, " ms -> old.mp3s/voice_change.mp3, old.mp3s/voice_change.wav"));
}

// The result for a.wav would be a_change.wav, which is itself an input of the same run. The whole
// run has to be refused before the first file is opened for writing.
TEST(VoiceChangeCommand, AnInputIsNeverTruncatedByTheChecks) {
    testsupport::TempDir dir;
    tooltest::writeWav(dir.file("a.wav"), 300);
    tooltest::writeWav(dir.file("a_change.wav"), 300);
    const std::string before = testsupport::readFile(dir.file("a_change.wav"));
    const auto run = tavo({"voice-change", "a_change.wav", "a.wav"}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(has(run.err, "would overwrite the input a_change.wav")) << run.err;
    EXPECT_EQ(testsupport::readFile(dir.file("a_change.wav")), before);
    // No result for a_change.wav either, although that input comes first and its own result names
    // clash with nothing.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "a_change.wav"}));
}

TEST(ResampleCommand, LowOutputRatesFinishWithAllTheirSamples) {
    testsupport::TempDir dir;
    tooltest::writeWav(dir.file("music.wav"), 8000);  // 706 KB: more than half the resampler's ring
    // At 1000 Hz the 352800 input samples shrink to 8000.
    for (const int rate : {1000, 1400, 2000}) {
        SCOPED_TRACE(rate);
        const auto run = tavo({"resample", dir.file("music.wav"), dir.file("o.wav"), "--rate", std::to_string(rate),
                               "--channels", "1"},
                              "", 60);
        ASSERT_EQ(run.status, 0) << run.err;
        WavInFile out(dir.file("o.wav").c_str());
        EXPECT_EQ(out.getSampleRate(), static_cast<unsigned>(rate));
        // Eight seconds give 8 * rate samples. The tolerance is 10 ms of sound plus two samples:
        // 12 either way at 1000 Hz.
        EXPECT_NEAR(static_cast<double>(out.getNumSamples()), 8.0 * rate, rate * 0.01 + 2);
    }
}

TEST(ResampleCommand, AnMp3WithoutThe128KbitRateSaysWhatItGets) {
    testsupport::TempDir dir;
    tooltest::writeWav(dir.file("in.wav"), 6000);
    struct Case {
        int rate;
        const char* warning;  // "" when 128 kbit/s exists at the rate
        // The range leaves room around the nominal rate for frame padding and rounding.
        long long minBitsPerSecond, maxBitsPerSecond;
    } cases[] = {{8000, "MP3 at 8000 Hz has no bit rate of 128 kbit/s; ", 56000, 76000},
                 {22050, "", 120000, 140000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string mp3 = dir.file("o.mp3");
        const auto run = tavo({"resample", dir.file("in.wav"), dir.file("o.wav"), "--rate", std::to_string(c.rate),
                               "--channels", "1", "--mp3", mp3});
        ASSERT_EQ(run.status, 0) << run.err;
        if (*c.warning) {
            EXPECT_TRUE(has(run.err, std::string(c.warning) + mp3 + " is written at 64 kbit/s")) << run.err;
        } else {
            // Where the rate exists, the error output must be empty, not merely free of this
            // warning.
            EXPECT_EQ(run.err, "");
        }
        // The input lasts 6 seconds, so size * 8 / 6 is the average bit rate: 48000 bytes come to
        // 64000 bit/s, 96000 bytes to 128000.
        const auto bitsPerSecond = static_cast<long long>(std::filesystem::file_size(mp3)) * 8 / 6;
        EXPECT_GE(bitsPerSecond, c.minBitsPerSecond);
        EXPECT_LE(bitsPerSecond, c.maxBitsPerSecond);
    }
}

// The way samples are fed must not show in the output, so the tool's files are compared byte for
// byte with those of a loop that drives AudioResample directly. Both sides need the same rates and
// channel counts for that.
TEST(ResampleCommand, KeepingTheResamplerFedChangesNoByte) {
    testsupport::TempDir dir;
    const std::string input = dir.file("in.wav");
    tooltest::writeWav(input, 30000, 48000, 2);  // 5.8 MB: the ring fills many times over
    const auto run = tavo({"resample", input, dir.file("tool.wav"), "--rate", "44100", "--channels", "1", "--mp3",
                           dir.file("tool.mp3")});
    ASSERT_EQ(run.status, 0) << run.err;

    // The same file pushed by a host that waits whenever the ring is half full.
    {
        WavInFile reader(input.c_str());
        AudioResample resampler;
        ASSERT_EQ(resampler.initResample(dir.file("host.mp3"), dir.file("host.wav"), 2, 48000, 1, 1, 44100, 1, 1.0f),
                  0);
        // Room for 1920 stereo frames, 40 ms at 48000 Hz. The size, and the n that read returns,
        // count single samples over both channels.
        std::vector<short> block(1920 * 2);
        int n;
        while ((n = reader.read(block.data(), static_cast<int>(block.size()))) > 0) {
            while (resampler.queuedBytes() > 512 * 1024) usleep(1000);
            resampler.pushAudioData(block.data(), n, 1.0f);
        }
        // Must come before the comparison; reader and resampler are also destroyed at the end of
        // this block, before the files are read back.
        resampler.end();
    }
    EXPECT_EQ(testsupport::readFile(dir.file("tool.wav")), testsupport::readFile(dir.file("host.wav")));
    EXPECT_EQ(testsupport::readFile(dir.file("tool.mp3")), testsupport::readFile(dir.file("host.mp3")));
}

TEST(WavInputs, ACutDataChunkIsReadToItsEndWithAWarning) {
    testsupport::TempDir dir;
    const std::string cut = dir.file("cut.wav");
    tooltest::writeWav(cut, 1000);
    // 56 bytes come before the samples in the file writeWav makes. One second holds 88200 bytes of
    // samples, so 44100 of them remain.
    std::filesystem::resize_file(cut, 56 + 44100);  // half the data the header declares
    const auto run = tavo({"resample", cut, dir.file("o.wav"), "--rate", "44100", "--channels", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "warning: " + cut + ": the data chunk says 88200 bytes but the file holds 44100"))
        << run.err;
    // Rate and channel count stay the same, so the output holds as many bytes as were really
    // there, not as many as the header declared.
    EXPECT_EQ(WavInFile(dir.file("o.wav").c_str()).getDataSizeInBytes(), 44100u);
}

// Samples of headerless 16-bit PCM.
std::vector<short> pcmSamples(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    // An odd last byte is left out, as it makes no whole sample.
    std::vector<short> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

// Looks for a nonzero sample in the 441 samples, 10 ms, that start at the given time: 0.2 s covers
// samples 8820 to 9260. A time past the end gives false, so silence is only proved together with
// sound found later in the same output.
bool soundsAround(const std::vector<short>& samples, double seconds) {
    const size_t at = static_cast<size_t>(seconds * 44100);
    for (size_t i = at; i < at + 441 && i < samples.size(); ++i)
        if (samples[i] != 0) return true;
    return false;
}

TEST(MixCommand, VoicesAreMixedInTimeOrderAndAnOverlapIsNamedAndMixed) {
    testsupport::TempDir dir;
    tooltest::writeWav(dir.file("early.wav"), 500);
    tooltest::writeWav(dir.file("late.wav"), 500);
    tooltest::writeWav(dir.file("over.wav"), 500);
    const std::string silence = dir.file("silence.wav");
    {
        WavOutFile writer(silence.c_str(), 44100, 16, 1);
        // The music is three seconds of zeros, so a nonzero sample in the mix can only come from a
        // voice.
        const std::vector<short> zeros(44100 * 3, 0);
        writer.write(zeros.data(), static_cast<int>(zeros.size()));
    }
    const std::string out = dir.file("out.pcm");
    // Given late first: the tool sorts them, so both are mixed.
    auto run = tavo({"mix", "--music", silence + "@0", "--voice", dir.file("late.wav") + "@2000", "--voice",
                     dir.file("early.wav") + "@0", "--length", "3000", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(has(run.err, "warning"));
    auto samples = pcmSamples(out);
    // The voices fill 0 to 500 ms and 2000 to 2500 ms; 1.2 s lies in the gap between them.
    EXPECT_TRUE(soundsAround(samples, 0.2));
    EXPECT_TRUE(soundsAround(samples, 2.2));
    EXPECT_FALSE(soundsAround(samples, 1.2));
    EXPECT_TRUE(std::filesystem::exists(dir.file("late.wav")));  // the user's voices are kept

    // Overlapping voices are all mixed; each overlap is named against the voice that ends latest.
    run = tavo({"mix", "--music", silence + "@0", "--voice", dir.file("early.wav") + "@0", "--voice",
                dir.file("over.wav") + "@300", "--voice", dir.file("late.wav") + "@2000", "--length", "3000", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // early.wav ends at 500 ms and over.wav starts at 300 ms, so they share 200 ms; over.wav then
    // sounds alone until 800 ms.
    EXPECT_TRUE(has(run.err, "warning: voice " + dir.file("over.wav") + "@300 starts before voice " +
                                 dir.file("early.wav") + "@0 ends (at 500 ms): both are mixed"))
        << run.err;
    // The last voice starts long after the others have ended and must not be named.
    EXPECT_FALSE(has(run.err, "late.wav")) << run.err;
    samples = pcmSamples(out);
    EXPECT_TRUE(soundsAround(samples, 0.7));  // where only the overlapping voice sounds
    EXPECT_TRUE(soundsAround(samples, 2.2));
    EXPECT_FALSE(soundsAround(samples, 1.2));
}

// Times are whole milliseconds from 0 to 2147483647, the largest 32-bit int. The cases break this
// with a length, a start, an effect's second number, a negative value and a fraction; 2147483648
// is just one too many.
TEST(MixCommand, TimesThatDoNotFitAreRefused) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("a.wav");
    tooltest::writeWav(wav, 200);
    const std::vector<std::vector<std::string>> refused = {
        {"--music", wav + "@0", "--length", "100000000000"},
        {"--music", wav + "@0", "--length", "-1"},
        {"--music", wav + "@2147483648", "--length", "1000"},
        {"--music", wav + "@0", "--effect", wav + "@0:2147483648", "--length", "1000"},
        {"--music", wav + "@0", "--voice", wav + "@1.5", "--length", "1000"},
    };
    for (auto args : refused) {
        // Labels the case by the value before --length and by the length. It has to be built
        // before args gets its first and last elements.
        SCOPED_TRACE(args[args.size() - 3] + " " + args.back());
        args.insert(args.begin(), "mix");
        args.push_back(dir.file("o.pcm"));
        const auto run = tavo(args);
        EXPECT_EQ(run.status, 2) << run.err;
        // Each refusal must name the limit, the negative and the fractional value included.
        EXPECT_TRUE(has(run.err, "2147483647")) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.pcm")));
}

}  // namespace
