/*
 * Runs whole files through AudioTranscode and checks the changed WAV, its MP3 twin and the result
 * reported for each input. transcodeAll hands the paths over, starts the worker and waits for it
 * by destroying the object; recordResult collects into gResults meanwhile, and a copy of that list
 * comes back. Expected lengths come from the tempo alone and expected frequencies from the pitch
 * alone. The last test goes below that, to the handle functions that process samples in a buffer
 * the caller owns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "AudioFixtures.h"
#include "android/audio/AudioTranscode.h"
#include "android/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

struct Result {
    bool success;
    long long durationMs;
    std::string path;
};

// The callback runs while the worker is alive, so it locks; transcodeAll clears and copies the
// list without the lock because its worker does not exist at those two points.
std::mutex gResultsMutex;
std::vector<Result> gResults;

void recordResult(bool success, long long durationMs, std::string& path) {
    std::lock_guard<std::mutex> lock(gResultsMutex);
    gResults.push_back({success, durationMs, path});
}

// paths is taken by value because the constructor empties the vector it is given.
std::vector<Result> transcodeAll(std::vector<std::string> paths, float pitch, float tempo) {
    gResults.clear();
    {
        AudioTranscode transcode(paths, pitch, tempo);
        EXPECT_TRUE(paths.empty());  // taken over
        transcode.start(recordResult);
    }  // destruction waits for the worker
    return gResults;
}

}  // namespace

TEST(AudioTranscode, OutputNamesComeFromTheFileNameOnly) {
    struct Case {
        const char* input;
        const char* mp3;
        const char* wav;
    };
    // The name is cut at the first ".wav", or left whole without one, and "_change.mp3" is added.
    // For "song.mp3.wav" that gives "song.mp3_change.mp3", and the twin, cut at the first ".mp3",
    // is "song.wav".
    const Case cases[] = {
        {"/a/voice.wav", "/a/voice_change.mp3", "/a/voice_change.wav"},
        {"voice.wav", "voice_change.mp3", "voice_change.wav"},
        {"/a/voice", "/a/voice_change.mp3", "/a/voice_change.wav"},
        // Folder names are not looked at.
        {"old.mp3s/voice.wav", "old.mp3s/voice_change.mp3", "old.mp3s/voice_change.wav"},
        {"takes.wav.d/voice.wav", "takes.wav.d/voice_change.mp3", "takes.wav.d/voice_change.wav"},
        {"takes.wav.d/voice", "takes.wav.d/voice_change.mp3", "takes.wav.d/voice_change.wav"},
        // Inside the file name the first ".wav" ends the name, then the first ".mp3" names the twin.
        {"take.wav.1", "take_change.mp3", "take_change.wav"},
        {"voice.wave", "voice_change.mp3", "voice_change.wav"},
        {"a.wav.bak.wav", "a_change.mp3", "a_change.wav"},
        {"x.wav.d/v.wav", "x.wav.d/v_change.mp3", "x.wav.d/v_change.wav"},
        {"song.mp3.wav", "song.mp3_change.mp3", "song.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(AudioTranscode::changedMp3Path(c.input), c.mp3);
        EXPECT_EQ(AudioTranscode::wavTwinPath(AudioTranscode::changedMp3Path(c.input)), c.wav);
    }
    EXPECT_EQ(AudioTranscode::wavTwinPath("x.mp3.d/take"), "x.mp3.d/take.wav");
    EXPECT_EQ(AudioTranscode::wavTwinPath("x.mp3.d/take.mp3"), "x.mp3.d/take.wav");
    EXPECT_EQ(AudioTranscode::wavTwinPath("ding.mp3.bak"), "ding.wav");
    // 441000 samples at 44100 Hz are 10000 ms, and a fixed 50 ms is added, also to an empty
    // result.
    EXPECT_EQ(AudioTranscode::durationMsForSamples(441000), 10050);
    EXPECT_EQ(AudioTranscode::durationMsForSamples(0), 50);
}

TEST(AudioTranscode, PitchAndTempoTable) {
    testsupport::TempDir dir;
    // The length ratio is 1 / (1 + tempo / 100): +50 gives 2/3, -95 gives 20. Pitch counts
    // semitones, so +12 doubles the frequency and leaves the length.
    struct Case {
        const char* name;
        float pitch;
        float tempo;
        int inputMs;
        double lengthRatio;
        double frequencyRatio;  // 0: stretched too far to measure
        const char* warning;    // the limit applied, if any
    } cases[] = {
        {"unchanged", 0, 0, 2000, 1.0, 1.0, nullptr},
        {"tempo +50", 0, 50, 2000, 2.0 / 3.0, 1.0, nullptr},
        {"tempo -85 beyond the buffer's five-fold room", 0, -85, 2000, 1 / 0.15, 1.0, nullptr},
        {"pitch +12", 12, 0, 2000, 1.0, 2.0, nullptr},
        {"at the lower limits", -60, -95, 200, 20.0, 0, nullptr},
        // Unlimited, a tempo of -100 % never stops producing output.
        {"tempo -100", 0, -100, 200, 20.0, 0, "tempo change -100.000000 limited to -95.000000"},
        // So does a pitch this high: it slows the stretch stage to almost nothing.
        {"pitch +1000", 1000, 0, 200, 1.0, 0, "pitch change 1000.000000 limited to 60.000000"},
        {"not a number", 0, std::nanf(""), 200, 1.0, 1.0, "tempo change nan limited to 0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        // Every case writes the same names, so the outputs read below must have been replaced by
        // this case's run.
        const std::string input = dir.file("voice.wav");
        audiotest::writeWav(input, audiotest::tone(300, c.inputMs));
        const auto results = transcodeAll({input}, c.pitch, c.tempo);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].success);
        EXPECT_EQ(results[0].path, input);
        // Values exactly at the limits, -60 and -95, must pass without a warning.
        EXPECT_EQ(log.count("limited to"), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_TRUE(log.contains(std::string("WARNING ") + c.warning));
        }

        const auto out = audiotest::readWavSamples(dir.file("voice_change.wav"));
        // 44.1 samples per ms: 2000 ms at tempo +50 give 58800, with a margin of 2 % plus 200, so
        // 1376.
        const double expectedSamples = c.inputMs * 44.1 * c.lengthRatio;
        // The flushed tail is included: the whole line comes out, not the input less the latency.
        EXPECT_NEAR(out.size(), expectedSamples, expectedSamples * 0.02 + 200);
        // The reported time must follow from the samples really written, not from the expected
        // ratio.
        EXPECT_EQ(results[0].durationMs, AudioTranscode::durationMsForSamples(static_cast<long long>(out.size())));
        if (c.frequencyRatio > 0) {
            // Measured away from the edges, where the processor ramps.
            const std::vector<short> middle(out.begin() + out.size() / 4, out.end() - out.size() / 4);
            EXPECT_NEAR(audiotest::zeroCrossingHz(middle, 44100), 300 * c.frequencyRatio,
                        300 * c.frequencyRatio * 0.02);
        }

        const long long decoded = audiotest::decodedSamples(dir.file("voice_change.mp3"));
        EXPECT_EQ(decoded, static_cast<long long>(out.size()));
    }
}

TEST(AudioTranscode, UnreadableInputIsReportedAsFailureAndTheNextFileStillRuns) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string good = dir.file("good.wav");
    audiotest::writeWav(good, audiotest::tone(440, 300));
    // The missing file comes first, so the good one is reached only if the worker goes on after a
    // failure. A pitch of 2 keeps the length, so about 350 ms are reported for it.
    const auto results = transcodeAll({dir.file("missing.wav"), good}, 2, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].durationMs, 0);
    EXPECT_TRUE(results[1].success);
    EXPECT_GT(results[1].durationMs, 300);
    EXPECT_TRUE(log.contains("Error : Unable to open file \"" + dir.file("missing.wav") + "\" for reading."));
    EXPECT_TRUE(log.contains("Change sounds finish"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing_change.wav")));
}

TEST(AudioTranscode, AnOutputThatCannotBeWrittenIsReportedAsFailure) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string voice = dir.file("voice.wav");
    audiotest::writeWav(voice, audiotest::tone(440, 300));
    // A directory of that name makes opening the file for writing fail whatever the user's rights.
    std::filesystem::create_directory(dir.file("voice_change.wav"));  // the WAV copy's name is taken
    const auto results = transcodeAll({voice}, 2, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].success);
    EXPECT_TRUE(log.contains("for writing."));
}

TEST(VoiceChangeProcessor, OutputPerCallStaysInTheCallersBuffer) {
    VoiceChangeHandle handle = createSoundTouch(44100, 1);
    ASSERT_NE(handle, nullptr);
    setTempoChange(handle, -90);  // ten times longer
    auto input = audiotest::tone(300, 500);
    // Guard samples after the buffer the processor may fill.
    std::vector<short> buffer(2048 + 64, 0x5a5a);
    long long total = 0;
    // Feeds ten whole blocks, 20480 of 22050 samples; tenfold stretching would give about 204800,
    // and the bound of 132300 below leaves room for what the processor still holds.
    for (size_t at = 0; at + 2048 <= input.size(); at += 2048) {
        std::copy(input.begin() + at, input.begin() + at + 2048, buffer.begin());
        // Input and output share the buffer, so the result may not exceed the 2048 asked for; the
        // rest is fetched in the loop below before the next input overwrites the buffer.
        const int got = processSamples(handle, buffer.data(), 2048);
        EXPECT_LE(got, 2048);
        total += got;
        int more;
        while ((more = receiveSamples(handle, buffer.data(), 2048)) > 0) total += more;
        for (size_t i = 2048; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5a5a);
    }
    EXPECT_GT(total, static_cast<long long>(input.size()) * 6);
    testsupport::LogCapture log;
    EXPECT_EQ(processSamples(nullptr, buffer.data(), 16), 0);
    // The text carries the message's own place in its source, so moving that statement there
    // changes what is expected here.
    EXPECT_TRUE(log.contains("[FUNCTION:processSamples,LINE:56]handle is 0"));
    deleteSoundTouch(handle);
    deleteSoundTouch(nullptr);
    EXPECT_NE(std::string(getVersionString()), "");
}
