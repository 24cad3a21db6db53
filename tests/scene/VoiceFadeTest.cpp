/*
 * Checks the voice fade, which raises the background music volume step by step. Each test sets a
 * volume, runs one step directly or the scheduled series, and compares the resulting volume and
 * the log lines. The audio engine is opened on an offline output, with a generated tone as the
 * music.
 */
#include <cmath>
#include <vector>

#include "SceneFixture.h"
#include "android/audio/WavFile.h"
#include "engine/audio/SimpleAudioEngine.h"

using namespace scenetest;

namespace {

class VoiceFadeTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        engine::SimpleAudioEngine::open(engine::AudioOutput::offline(44100));
        auto wav = WavOutFile::open(dir.file("music.wav"), 44100, 16, 1);
        ASSERT_NE(wav, nullptr);
        std::vector<short> tone(44100 * 5);
        // Five seconds of a sine at 0.0627 * 44100 / 2π, about 440 Hz, well below the 16-bit
        // limit.
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>(8000 * std::sin(i * 0.0627));
        wav->write(tone.data(), static_cast<int>(tone.size()));
    }
    void TearDown() override {
        engine::SimpleAudioEngine::end();
        engine::SimpleAudioEngine::end();
        SceneTest::TearDown();
    }

    static engine::SimpleAudioEngine* audio() { return engine::SimpleAudioEngine::getInstance(); }

    testsupport::TempDir dir;
};

TEST_F(VoiceFadeTest, StepLiftsQuietMusicToHalfAndCapsAtFull) {
    audio()->playBackgroundMusic(dir.file("music.wav"), true);
    ASSERT_TRUE(audio()->isBackgroundMusicPlaying());
    // A step first lifts the volume to at least 0.5, then adds 0.05 and stops at 1: 0.2 gives
    // 0.55, 0.98 gives 1.
    const struct {
        float before;
        float after;
    } cases[] = {{0.2f, 0.55f}, {0.5f, 0.55f}, {0.7f, 0.75f}, {0.98f, 1.0f}};
    for (const auto& c : cases) {
        audio()->setBackgroundMusicVolume(c.before);
        scene()->fadeVoice(0);
        EXPECT_NEAR(audio()->getBackgroundMusicVolume(), c.after, 1e-5) << c.before;
    }
    EXPECT_TRUE(log.contains("set BGM volume:0.550000"));
    EXPECT_TRUE(log.contains("set BGM volume:1.000000"));
}

TEST_F(VoiceFadeTest, WithoutMusicNothingChanges) {
    audio()->setBackgroundMusicVolume(0.2f);
    scene()->fadeVoice(0);
    EXPECT_NEAR(audio()->getBackgroundMusicVolume(), 0.2f, 1e-5);
    EXPECT_FALSE(log.contains("set BGM volume"));
}

TEST_F(VoiceFadeTest, ScheduledFadeRunsElevenStepsInAboutTwoSeconds) {
    audio()->playBackgroundMusic(dir.file("music.wav"), true);
    audio()->setBackgroundMusicVolume(0.2f);
    scene()->scheduleVoiceFade();
    frames(30 * 3);
    // From 0.2 the steps give 0.55, 0.60 and so on; the tenth reaches 1.0 and the eleventh stays
    // there.
    EXPECT_EQ(log.count("set BGM volume"), 11u);
    EXPECT_NEAR(audio()->getBackgroundMusicVolume(), 1.0f, 1e-5);
}

}  // namespace
