/*
 * Checks the audio engine by what it mixes: tests play generated tones, render a stretch of
 * milliseconds and compare its level, pitch or samples. The engine is one shared instance, so each
 * test opens an output first, then fetches the instance, and ends it when done. In the offline
 * tests the order of play, render and stop calls is the timeline. The last fixture opens the
 * device output instead, where sounds run in real time and the tests poll or use several threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "AudioTestSignals.h"
#include "common/TavoUtils.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "support/TestSupport.h"

using audiotest::frequencyHz;
using audiotest::kRate;
using audiotest::leftChannel;
using audiotest::rms;
using engine::SimpleAudioEngine;

namespace {

// Every test mixes offline, so what it measures is exactly what was mixed.
class OfflineAudio : public ::testing::Test {
protected:
    void SetUp() override {
        SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
        audio = SimpleAudioEngine::getInstance();
        // A fatal failure in SetUp keeps the test body from running, so no test measures the wrong
        // kind of output.
        ASSERT_TRUE(audio->isOffline());
        tone440 = dir.file("tone440.wav");
        audiotest::writeToneWav(tone440, {{440, 1000}});
    }
    void TearDown() override { SimpleAudioEngine::end(); }

    // Renders ms milliseconds, appending to `mixed`; returns the new part.
    std::vector<int16_t> renderMs(int ms) {
        // Two samples per frame: 200 ms are 8820 frames and 17640 samples.
        std::vector<int16_t> out(static_cast<size_t>(kRate) * ms / 1000 * 2);
        // The full count is expected in silence too, since tests also render after a stop or a
        // pause.
        EXPECT_EQ(audio->render(out.data(), static_cast<int>(out.size() / 2)), static_cast<int>(out.size() / 2));
        return out;
    }
    // Level of the left channel over the next ms, past the first 60 ms where the mixer
    // ramps a changed gain (one render step of about 46 ms).
    double levelOfNextMs(int ms) {
        // ms must be above 60: otherwise the window is empty and rms gives 0, which would pass for
        // silence.
        auto out = renderMs(ms);
        return rms(leftChannel(out, kRate * 60 / 1000, kRate * ms / 1000));
    }

    // Members are destroyed after TearDown, so the engine has ended before the directory object
    // goes.
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    // Not owned by the fixture. Tests that open the engine again must fetch it again.
    SimpleAudioEngine* audio = nullptr;
    std::string tone440;
};

TEST_F(OfflineAudio, EffectGainAndEffectsVolumeScaleTheAmplitude) {
    unsigned full = audio->playEffect(tone440, false, 1.0f, 0.0f, 1.0f);
    ASSERT_NE(full, 0u);
    double fullLevel = levelOfNextMs(200);
    // The tone's own level is 0.5 / sqrt(2), about 0.35. The low limit just rules out silence,
    // which the ratios below would otherwise divide by.
    ASSERT_GT(fullLevel, 0.05);
    audio->stopEffect(full);

    unsigned half = audio->playEffect(tone440, false, 1.0f, 0.0f, 0.5f);
    EXPECT_NEAR(levelOfNextMs(200) / fullLevel, 0.5, 0.02);

    audio->setEffectsVolume(0.5f);  // applies to playing effects too
    // The two factors multiply: a gain of 0.5 times a volume of 0.5 leaves a quarter of the full
    // level.
    EXPECT_NEAR(levelOfNextMs(200) / fullLevel, 0.25, 0.02);
    audio->stopEffect(half);
    // The effect has played 400 of the tone's 1000 ms by now, so the silence comes from stopEffect
    // and not from the end of the file.
    EXPECT_LT(levelOfNextMs(100), 1e-4);
}

TEST_F(OfflineAudio, MusicVolumeScalesTheMusic) {
    audio->playBackgroundMusic(tone440, true);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());
    double fullLevel = levelOfNextMs(200);
    ASSERT_GT(fullLevel, 0.05);
    audio->setBackgroundMusicVolume(0.4f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.4f);
    EXPECT_NEAR(levelOfNextMs(200) / fullLevel, 0.4, 0.02);
}

TEST_F(OfflineAudio, PauseGivesSilenceAndResumeContinuesWherePaused) {
    std::string music = dir.file("steps.wav");
    // A pitch for each 400 ms makes the position audible: going on from 300 ms reaches 500 Hz
    // after another 100 ms, while a restart would stay at 300 Hz for 400 ms.
    audiotest::writeToneWav(music, {{300, 400}, {500, 400}, {700, 400}});

    // Reference: the first 600 ms played straight through.
    audio->playBackgroundMusic(music);
    std::vector<int16_t> straight = renderMs(600);
    audio->stopBackgroundMusic(true);

    audio->playBackgroundMusic(music);
    std::vector<int16_t> played = renderMs(300);
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // The window runs from 10 to 500 ms, so a short fade at the pause is tolerated.
    EXPECT_LT(rms(leftChannel(renderMs(500), kRate / 100, kRate / 2)), 1e-4);
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    std::vector<int16_t> resumed = renderMs(300);

    // What follows the resume is what followed 300 ms in the straight run.
    auto expected = leftChannel(straight, kRate * 310 / 1000, kRate * 600 / 1000);
    // Both windows leave out the 10 ms after the resume point, and both hold 12789 frames, so
    // sample i of one belongs to sample i of the other.
    auto actual = leftChannel(resumed, kRate * 10 / 1000, kRate * 300 / 1000);
    ASSERT_EQ(expected.size(), actual.size());
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, double(std::fabs(expected[i] - actual[i])));
    EXPECT_LT(worst, 0.01);
    // 200 to 300 ms after the resume is 500 to 600 ms in the file, inside the 500 Hz tone.
    EXPECT_NEAR(frequencyHz(leftChannel(resumed, kRate / 5, kRate * 3 / 10)), 500, 5);
}

TEST_F(OfflineAudio, MusicSeeksAndReportsItsDuration) {
    std::string music = dir.file("steps.wav");
    audiotest::writeToneWav(music, {{300, 500}, {900, 500}});
    // Without any music the duration is 0, not an error value.
    EXPECT_EQ(audio->getBackgroundMusicDuration(), 0);
    audio->playBackgroundMusic(music);
    EXPECT_NEAR(audio->getBackgroundMusicDuration(), 1000, 2);
    EXPECT_NEAR(frequencyHz(leftChannel(renderMs(200), 0, kRate / 5)), 300, 5);
    // The second tone starts at 500 ms, so 600 ms lies well inside it and the pitch alone tells
    // whether the seek worked.
    audio->seekBackgroundMusic(600);
    EXPECT_NEAR(frequencyHz(leftChannel(renderMs(200), kRate / 100, kRate / 5)), 900, 5);
    // Seeking while paused stays silent, and the resume starts at the new place.
    audio->pauseBackgroundMusic();
    audio->seekBackgroundMusic(100);
    EXPECT_LT(levelOfNextMs(100), 1e-4);
    audio->resumeBackgroundMusic();
    // The music was at 800 ms when paused. Hearing 300 Hz shows that the seek made during the
    // pause was kept.
    EXPECT_NEAR(frequencyHz(leftChannel(renderMs(200), kRate / 100, kRate / 5)), 300, 5);
    audio->seekBackgroundMusic(600);
    // 400 ms remain after 600 ms; a non-looping music then ends by itself.
    renderMs(300);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Playback stands at 900 ms, so the end comes halfway through this stretch.
    renderMs(200);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(OfflineAudio, LoopingMusicWithoutSamplesEndsInsteadOfSpinning) {
    std::string empty = dir.file("empty.wav");
    // No tones give a complete WAV header with a data chunk of 0 bytes.
    audiotest::writeToneWav(empty, {});
    audio->playBackgroundMusic(empty, true);
    // Going back to the start never yields a frame here, so the loop itself has to give up for
    // render to return.
    renderMs(100);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // 0 is the id that stands for no sound.
    EXPECT_EQ(audio->playEffect(empty, true), 0u);
}

TEST_F(OfflineAudio, LoopingEffectPlaysPastItsLengthUntilStoppedById) {
    std::string blip = dir.file("blip.wav");
    audiotest::writeToneWav(blip, {{440, 100}});
    unsigned once = audio->playEffect(blip, false);
    unsigned looping = audio->playEffect(blip, true);
    EXPECT_NE(once, 0u);
    EXPECT_NE(looping, 0u);
    EXPECT_NE(once, looping);  // same file, two sounds
    // The blip lasts 100 ms, so the play without a loop is long over and the level measured next
    // comes from the looping one.
    renderMs(450);
    EXPECT_GT(levelOfNextMs(100), 0.05);
    audio->stopEffect(looping);
    EXPECT_LT(levelOfNextMs(100), 1e-4);
}

TEST_F(OfflineAudio, PausedEffectIsSilentAndResumes) {
    unsigned id = audio->playEffect(tone440, true);
    renderMs(100);
    audio->pauseEffect(id);
    EXPECT_LT(levelOfNextMs(100), 1e-4);
    audio->resumeEffect(id);
    EXPECT_GT(levelOfNextMs(100), 0.05);
}

TEST_F(OfflineAudio, PitchRaisesTheTone) {
    audio->playEffect(tone440, false, 1.5f);
    // 440 Hz times 1.5 is 660 Hz.
    EXPECT_NEAR(frequencyHz(leftChannel(renderMs(300), 0, kRate * 3 / 10)), 660, 5);
}

TEST_F(OfflineAudio, PanMovesAnEffectToOneSide) {
    audio->playEffect(tone440, false, 1.0f, 1.0f);
    auto out = renderMs(200);
    double left = 0, right = 0;
    // Samples alternate left, right. Comparing sums instead of asking for a silent left side
    // allows some of the effect to remain there.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        left += std::abs(out[i]);
        right += std::abs(out[i + 1]);
    }
    EXPECT_GT(right, 4 * left);
}

TEST_F(OfflineAudio, MissingOrCorruptFilesAreRefusedWithALogLine) {
    std::string corrupt = dir.file("corrupt.mp3");
    // The file exists and isn't empty, so the refusal has to come from its content.
    testsupport::writeFile(corrupt, std::string(4000, '\x5a'));
    struct Case {
        std::string path;
    } cases[] = {{dir.file("missing.wav")}, {corrupt}, {""},
                 // Only plain files are opened, not what FFmpeg's protocols could reach.
                 {"concat:" + tone440 + "|" + tone440}, {"http://127.0.0.1:9/a.mp3"}};
    for (const auto& c : cases) {
        // Otherwise the lines logged for the previous case would satisfy the checks of this one.
        log.clear();
        EXPECT_EQ(audio->playEffect(c.path), 0u) << c.path;
        audio->preloadEffect(c.path);
        audio->playBackgroundMusic(c.path, true);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying()) << c.path;
        EXPECT_TRUE(log.contains("can't play effect")) << c.path;
        EXPECT_TRUE(log.contains("can't play background music")) << c.path;
        // Unloading a file that never loaded must do no harm either.
        audio->unloadEffect(c.path);
    }
    // Nothing was left half-made: a good file still plays.
    EXPECT_NE(audio->playEffect(tone440), 0u);
    EXPECT_GT(levelOfNextMs(100), 0.05);
}

TEST_F(OfflineAudio, RelativeNamesPlayThroughTheSearchPaths) {
    engine::FileUtils::getInstance()->setSearchPaths({dir.path()});
    const unsigned id = audio->playEffect("tone440.wav");
    audio->playBackgroundMusic("tone440.wav");
    // Cleared before anything is rendered: the names must have been resolved by the play calls. It
    // also keeps the shared FileUtils from carrying the path into other tests.
    engine::FileUtils::getInstance()->setSearchPaths({});
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_GT(levelOfNextMs(100), 0.05);
}

TEST_F(OfflineAudio, UnloadingStopsTheEffectsOfThatFile) {
    audio->preloadEffect(tone440);
    // Looping, so the tone can't run out and the silence below has to come from the unload.
    unsigned id = audio->playEffect(tone440, true);
    ASSERT_NE(id, 0u);
    audio->unloadEffect(tone440);
    EXPECT_LT(levelOfNextMs(100), 1e-4);
    audio->stopEffect(id);  // a stale id is harmless
    EXPECT_NE(audio->playEffect(tone440), 0u);  // loads again on demand
}

// 440 Hz for 500 ms, then 880 Hz: a looping effect shows where its buffer ends.
TEST_F(OfflineAudio, APreloadBoundedInTimeHoldsThatMuchAndPlaysItUnchanged) {
    const std::string twoTones = dir.file("two-tones.wav");
    audiotest::writeToneWav(twoTones, {{440, 500}, {880, 1500}});
    // A fresh engine, so that the sound decoded whole for the first play can't serve the bounded
    // one.
    auto restart = [&] {
        SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
        audio = SimpleAudioEngine::getInstance();
    };
    auto frequencyOver = [](const std::vector<int16_t>& out, int fromMs, int toMs) {
        return frequencyHz(leftChannel(out, kRate * fromMs / 1000, kRate * toMs / 1000));
    };
    ASSERT_NE(audio->playEffect(twoTones, true), 0u);  // decoded whole
    const std::vector<int16_t> whole = renderMs(900);
    ASSERT_NEAR(frequencyOver(whole, 600, 900), 880, 5);

    restart();
    audio->preloadEffect(twoTones, 500);
    ASSERT_NE(audio->playEffect(twoTones, true), 0u);
    const std::vector<int16_t> bounded = renderMs(900);
    // 500 ms are 22050 frames, or 44100 samples.
    const size_t withinBound = static_cast<size_t>(kRate) * 500 / 1000 * 2;
    EXPECT_TRUE(std::equal(bounded.begin(), bounded.begin() + withinBound, whole.begin()));
    EXPECT_NEAR(frequencyOver(bounded, 600, 900), 440, 5);  // the buffer ended at 500 ms: the loop began again

    // Asking for more decodes again (the file's plays stop); asking for less keeps what is held.
    audio->preloadEffect(twoTones, 2000);
    EXPECT_LT(levelOfNextMs(100), 1e-4);
    ASSERT_NE(audio->playEffect(twoTones, true), 0u);
    audio->preloadEffect(twoTones, 100);
    // Equality over 900 ms covers the 880 Hz part too, so the smaller preload neither stopped the
    // play nor shortened its buffer.
    EXPECT_EQ(renderMs(900), whole);
}

TEST_F(OfflineAudio, TheSameScriptMixesTheSameBytes) {
    auto run = [&] {
        audio->playBackgroundMusic(tone440, true);
        audio->setBackgroundMusicVolume(0.4f);
        audio->playEffect(tone440, false, 1.25f, -0.5f, 0.7f);
        auto out = renderMs(300);
        // Puts the second run in the same starting state. Without it the music would go on from
        // 300 ms and the volume would already be changed.
        SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
        audio = SimpleAudioEngine::getInstance();
        return out;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(OfflineAudio, FrameStepsRenderTheirShareOfFramesWithoutDrift) {
    std::vector<int16_t> step;
    struct Case {
        double stepSeconds;
        std::vector<int> frames;
    } cases[] = {{1.0 / 30, {1470, 1470, 1470}}, {1.0 / 24, {1838, 1837, 1838, 1837}}};
    // 44100 / 24 is 1837.5 frames. Rounding the running total gives 1838, 3675, 5513 and 7350, so
    // the steps alternate between 1838 and 1837, and four of them make exactly 4 / 24 s.
    for (const auto& c : cases) {
        // Each case needs a new engine, or the fraction left by the previous step length would
        // shift its counts.
        SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
        audio = SimpleAudioEngine::getInstance();
        for (int expected : c.frames) {
            EXPECT_EQ(audio->renderStep(c.stepSeconds, step), expected);
            EXPECT_EQ(step.size(), static_cast<size_t>(expected) * 2);
        }
    }
}

// Each container the scenarios use decodes to the same tone and length.
TEST(AudioDecoding, EveryContainerPlaysTheSameTone) {
    testsupport::TempDir dir;
    std::string wav = dir.file("tone.wav");
    audiotest::writeToneWav(wav, {{440, 1000}});
    SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    // The WAV comes first as the plain case and is also the source for the three encoded files.
    for (const char* extension : {"wav", "mp3", "ogg", "m4a"}) {
        std::string path = wav;
        if (std::string(extension) != "wav") {
            path = dir.file(std::string("tone.") + extension);
            if (!audiotest::transcode(wav, path)) GTEST_SKIP() << "ffmpeg program not available";
        }
        audio->playBackgroundMusic(path);
        // Lossy encoders work in fixed blocks and may pad the ends, so the length can be off by
        // some tens of milliseconds.
        EXPECT_NEAR(audio->getBackgroundMusicDuration(), 1000, 60) << extension;
        std::vector<int16_t> out(static_cast<size_t>(kRate) / 2 * 2);
        audio->render(out.data(), kRate / 2);
        // Starts 100 ms in, past any padding at the beginning.
        EXPECT_NEAR(frequencyHz(leftChannel(out, kRate / 10, kRate / 2)), 440, 3) << extension;
        audio->stopBackgroundMusic(true);
    }
    SimpleAudioEngine::end();
}

// The real-time path on this machine runs on OpenAL's null backend: sounds
// still start, play out and end in real time.
class RealTimeAudio : public ::testing::Test {
protected:
    void SetUp() override {
        SimpleAudioEngine::open(engine::AudioOutput::device());
        audio = SimpleAudioEngine::getInstance();
        blip = dir.file("blip.wav");
        audiotest::writeToneWav(blip, {{440, 200}});
    }
    void TearDown() override { SimpleAudioEngine::end(); }

    testsupport::TempDir dir;
    SimpleAudioEngine* audio = nullptr;
    std::string blip;
};

TEST_F(RealTimeAudio, PlaysWithoutASoundDevice) {
    EXPECT_FALSE(audio->isOffline());
    EXPECT_NE(audio->playEffect(blip), 0u);
    audio->playBackgroundMusic(blip);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // The blip lasts 200 ms. The deadline turns music that never ends into a failed check instead
    // of a hanging test.
    long long deadline = getCurrentTime() + 5'000'000;
    while (audio->isBackgroundMusicPlaying() && getCurrentTime() < deadline) millSleep(20);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    std::vector<int16_t> step;
    EXPECT_EQ(audio->renderStep(1.0 / 30, step), 0);  // only the offline mix can be pulled
}

// The main thread drives items while the core thread stops them and the refill
// thread streams the music (run under ThreadSanitizer too).
TEST_F(RealTimeAudio, OperationsFromSeveralThreadsAtOnce) {
    audio->playBackgroundMusic(blip, true);
    std::atomic<bool> done{false};
    // Runs against the loop below without any lock in the test, so the engine has to do all the
    // synchronising.
    std::thread core([&] {
        while (!done) {
            audio->stopAllEffects();
            audio->setBackgroundMusicVolume(audio->isBackgroundMusicPlaying() ? 0.4f : 1.0f);
            audio->seekBackgroundMusic(50);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Even rounds loop and odd ones end by themselves. The other thread may stop the effect at
        // any moment, so the calls below must accept an id that is already gone.
        unsigned id = audio->playEffect(blip, i % 2 == 0);
        audio->pauseEffect(id);
        audio->resumeEffect(id);
        if (i % 3 == 0) audio->stopEffect(id);
        // Rounds 0, 50, 100 and 150 drop the file, so the next play must load it again while the
        // other thread is at work.
        if (i % 50 == 0) audio->unloadEffect(blip);
    }
    done = true;
    // The thread uses locals by reference, so it must finish before they go. It leaves its loop
    // because done was set first.
    core.join();
    // Neither thread stops the looping music, so all those seeks and volume changes must leave it
    // playing.
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

}  // namespace
