/*
 * Plays generated tones through music, voice and effect items and measures how loud each frequency
 * is in the rendered audio, so a test hears what the items really do. Each sound has its own
 * frequency, which lets one measurement tell music, voice and effect apart while they play
 * together. A voice lowers the running music through the shared audio engine, so tests take the
 * music's full level before starting the voice and compare against it. Log messages and the
 * scene's count of fades cover what the levels cannot show.
 */
#include <atomic>
#include <cmath>
#include <thread>

#include "ItemsFixture.h"
#include "android/audio/WavFile.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "model/items/BgmNode.h"
#include "model/items/VoiceNode.h"

namespace itemstest {
namespace {

constexpr double kMusicHz = 440;   // whole cycles in every 100 ms block
// In 100 ms the three tones complete 44, 100 and 150 whole cycles, so over such a block none of
// them adds to the level measured for another. A new tone should keep to whole cycles as well.
constexpr double kVoiceHz = 1000;
constexpr double kEffectHz = 1500;
constexpr double kPeak = 0.5;
constexpr int kRate = 44100;
// A mono file at kPeak comes out of each stereo channel a little lower (the
// device's pan law); anything at or above this is a tone played at gain 1.
constexpr double kAudible = 0.25;
// A stopped tone must fall to a five-hundredth of kPeak, far below the 0.4 that ducking leaves.
constexpr double kSilent = 0.001;

// Fixture that writes one tone file per kind of sound and builds items on them. The items start
// idle, and each test decides when they start and stop.
class VoiceNodeTest : public AudioItemsTest {
protected:
    void SetUp() override {
        AudioItemsTest::SetUp();
        music = dir.file("music.wav");
        voice = dir.file("voice.wav");
        effect = dir.file("effect.wav");
        writeToneWav(music, kMusicHz, 8000, kPeak);
        writeToneWav(voice, kVoiceHz, 2000, kPeak);
        // Kept to 300 ms so that a test can soon render past its end and hear whether it loops,
        // while the music lasts 8000 ms.
        writeToneWav(effect, kEffectHz, 300, kPeak);
    }
    std::unique_ptr<VoiceNode> voiceNode(const std::string& path, AUDIO_TYPE audioType, int id = 1) {
        auto node = std::make_unique<VoiceNode>(scene->pictureLayer(), 100, 0, 1000, id, 0, 0, path, audioType);
        // A volume that would show if it were applied: 0.5 * 0.3 = 0.15 lies below kAudible, so
        // the audible voices below prove that it is ignored.
        node->setParams(0.3f);
        return node;
    }
    std::unique_ptr<BgmNode> musicNode() {
        return std::make_unique<BgmNode>(scene->pictureLayer(), 1, 0, 8000, 0, 0, 0, music);
    }

    std::string music, voice, effect;
};

TEST_F(VoiceNodeTest, VoiceLineDucksTheMusicUntilAFadeOutVoiceStops) {
    auto bgm = musicNode();
    bgm->startPlay();
    // Taken before any voice starts. Later levels are divided by it, which cancels the device's
    // pan law and leaves the bare gain of 0.4.
    const double fullMusic = levelOf(kMusicHz);
    ASSERT_GT(fullMusic, kAudible);

    auto line = voiceNode(voice, AUDIO_TYPE_VOICE);
    line->startPlay();
    EXPECT_TRUE(line->isPlaying());
    EXPECT_TRUE(log.contains("INFO BGM volume set 0.4"));
    auto levels = levelsOf({kMusicHz, kVoiceHz});
    EXPECT_NEAR(levels[0] / fullMusic, 0.4, 0.02);
    EXPECT_GT(levels[1], kAudible);  // voices play at full volume, whatever the document says

    line->stopPlay();
    EXPECT_FALSE(line->isPlaying());
    levels = levelsOf({kMusicHz, kVoiceHz});
    EXPECT_LT(levels[1], kSilent);
    EXPECT_NEAR(levels[0] / fullMusic, 0.4, 0.02);  // stays down: this voice has no fade-out
    EXPECT_EQ(scene->voiceFades(), 0);

    // The music is still down from the first voice. Stopping a voice that carries the fade-out
    // flag is what asks the scene for the fade, and exactly one is counted.
    auto closing = voiceNode(voice, AUDIO_TYPE_VOICE, 2);
    closing->setFadeOut(true);
    closing->startPlay();
    closing->stopPlay();
    EXPECT_TRUE(log.contains("INFO BGM fade out"));
    EXPECT_EQ(scene->voiceFades(), 1);
}

TEST_F(VoiceNodeTest, SoundEffectLoopsUntilStoppedAndNeverDucks) {
    auto bgm = musicNode();
    bgm->startPlay();
    const double fullMusic = levelOf(kMusicHz);

    auto sound = voiceNode(effect, AUDIO_TYPE_EFFECT);
    // Set on purpose: the music must keep its level through start and stop even when an effect
    // carries the flag.
    sound->setFadeOut(true);
    sound->startPlay();
    renderMs(500);  // past the end of the 300 ms file
    auto levels = levelsOf({kMusicHz, kEffectHz});
    EXPECT_NEAR(levels[0], fullMusic, 0.01);
    EXPECT_GT(levels[1], kAudible);
    EXPECT_FALSE(log.contains("BGM volume set 0.4"));

    sound->stopPlay();
    levels = levelsOf({kMusicHz, kEffectHz});
    EXPECT_LT(levels[1], kSilent);
    EXPECT_NEAR(levels[0], fullMusic, 0.01);
}

TEST_F(VoiceNodeTest, WithoutMusicAVoiceChangesNoVolumeAndSchedulesNoFade) {
    auto* audio = engine::SimpleAudioEngine::getInstance();
    auto line = voiceNode(voice, AUDIO_TYPE_VOICE);
    line->setFadeOut(true);
    line->startPlay();
    // With no music playing, the voice must leave the engine's volume at 1, because music started
    // later would take over a lowered value.
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    EXPECT_GT(levelOf(kVoiceHz), kAudible);
    line->stopPlay();
    EXPECT_EQ(scene->voiceFades(), 0);
    EXPECT_FALSE(log.contains("BGM fade out"));

    auto bgm = musicNode();
    bgm->startPlay();
    // Would fail if the voice had left the volume at 0.4, as 0.5 * 0.4 = 0.2 is below kAudible.
    EXPECT_GT(levelOf(kMusicHz), kAudible);
}

TEST_F(VoiceNodeTest, StoppingAVoiceThatNeverStartedDoesNothing) {
    auto playing = voiceNode(voice, AUDIO_TYPE_VOICE, 1);
    playing->startPlay();
    auto idle = voiceNode(voice, AUDIO_TYPE_VOICE, 2);
    // A real stop clears this flag, so finding it still set shows that stopPlay returned before
    // doing anything.
    idle->setWillPlay(true);
    log.clear();
    idle->stopPlay();
    EXPECT_TRUE(idle->isWillPlay());
    EXPECT_FALSE(log.contains("stopPlay m_uSoundId"));
    EXPECT_GT(levelOf(kVoiceHz), kAudible);  // the other voice goes on
}

// What is decoded ahead ends a second after the item can last in the film: a looping effect
// shows where, starting again at its first tone instead of reaching the second.
TEST_F(VoiceNodeTest, OnlyWhatTheItemCanPlayInTheFilmIsDecodedAhead) {
    const std::string twoTones = dir.file("two-tones.wav");
    {
        // The enclosing block ends the writer's life, and with it the writing, before any item
        // reads the file.
        auto wav = WavOutFile::open(twoTones, kRate, 16, 1);
        ASSERT_TRUE(wav);
        std::vector<short> samples(static_cast<size_t>(kRate) * 5);
        for (size_t i = 0; i < samples.size(); ++i) {
            // The switch falls at sample 66150 of 220500, so a sound cut at 1.5 s holds the first
            // tone only.
            const double hz = i < static_cast<size_t>(kRate) * 3 / 2 ? kEffectHz : kVoiceHz;  // switches at 1.5 s
            samples[i] = static_cast<short>(std::lround(kPeak * 32767.0 * std::sin(2 * M_PI * hz * double(i) / kRate)));
        }
        wav->write(samples.data(), static_cast<int>(samples.size()));
    }
    struct Case {
        const char* name;
        int startMs, durationMs;
        long long filmMs;
        bool boundedAt1500;  // else the second tone plays at 1.6 s
    };
    // The bound is the time the item can play within the film plus 1000 ms. A start at -2000 with
    // a duration of 2500 leaves 500 ms, so 1500; a film length of -1 leaves the duration alone to
    // count. The last case gives 4000 + 1000 = 5000 and keeps the second tone.
    const Case cases[] = {
        {"its span", 0, 500, 10000, true},
        {"the film's end", 0, 100000, 500, true},
        {"a start before the film", -2000, 2500, 10000, true},
        {"a film of unknown length", 200, 500, -1, true},
        {"a span past the switch", 0, 4000, 10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceNode sound(scene->pictureLayer(), 100, c.startMs, c.durationMs, 1, 0, 0, twoTones, AUDIO_TYPE_EFFECT,
                        c.filmMs);
        sound.startPlay();
        // Measuring begins at 1540 ms, just past the switch. A sound bounded at 1500 has looped
        // back to its first tone by then, while a longer one has moved on to the second.
        renderMs(1600 - 60);
        const auto levels = levelsOf({kEffectHz, kVoiceHz});
        EXPECT_EQ(levels[0] > kAudible, c.boundedAt1500) << levels[0];
        EXPECT_EQ(levels[1] > kAudible, !c.boundedAt1500) << levels[1];
        sound.stopPlay();
    }
    // The playable time is never taken below zero. Without that floor both calls would give -2000:
    // 2000 - 5000 + 1000 here, and -3000 + 1000 in the next.
    EXPECT_EQ(VoiceNode::preloadBoundMs(5000, 1000, 2000), VoiceNode::kPreloadMarginMs);  // starts after the film
    EXPECT_EQ(VoiceNode::preloadBoundMs(0, -3000, 2000), VoiceNode::kPreloadMarginMs);    // never plays
}

TEST_F(VoiceNodeTest, VoiceThatCannotPlayStaysNotPlayingAndLeavesTheMusicAlone) {
    auto* audio = engine::SimpleAudioEngine::getInstance();
    auto bgm = musicNode();
    bgm->startPlay();
    const double fullMusic = levelOf(kMusicHz);
    testsupport::writeFile(dir.file("broken.wav"), "not a sound");
    // One file exists but cannot be decoded, the other does not exist; both must fail in the same
    // way, before the music is lowered.
    for (const std::string& path : {dir.file("broken.wav"), dir.file("missing.wav")}) {
        SCOPED_TRACE(path);
        auto line = voiceNode(path, AUDIO_TYPE_VOICE);
        line->setFadeOut(true);
        line->setWillPlay(true);
        line->startPlay();
        // The core neither starts it again nor keeps sending it stops.
        EXPECT_FALSE(line->isPlaying());
        EXPECT_TRUE(line->isWillPlay());
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
        EXPECT_NEAR(levelOf(kMusicHz), fullMusic, 0.01);
        EXPECT_FALSE(log.contains("BGM volume set 0.4"));
    }
}

// The core thread stops sound items directly when the player stops or seeks, while
// the scene may be running a queued stop of the same items.
TEST_F(VoiceNodeTest, StopsFromTheCoreAndMainThreadsAtOnceSilenceEverything) {
    auto bgm = musicNode();
    auto sound = voiceNode(effect, AUDIO_TYPE_EFFECT);
    for (int round = 0; round < 20; ++round) {
        bgm->startPlay();
        sound->startPlay();
        // Holds the second thread back until both are ready, so the two pairs of stops overlap as
        // closely as possible. Twenty rounds give the overlap many chances to go wrong.
        std::atomic<bool> go{false};
        std::thread core([&] {
            while (!go) std::this_thread::yield();
            sound->stopPlay();
            bgm->stopPlay();
        });
        go = true;
        sound->stopPlay();
        bgm->stopPlay();
        // Must come before the assertions: a failing ASSERT leaves the function, and destroying a
        // thread that has not been joined ends the program.
        core.join();
        ASSERT_FALSE(sound->isPlaying());
        ASSERT_FALSE(bgm->isPlaying());
    }
    // Measured after the last round, so a sound that any round had left running without an owner
    // would still be heard.
    const auto levels = levelsOf({kMusicHz, kEffectHz});
    EXPECT_LT(levels[0], kSilent);
    EXPECT_LT(levels[1], kSilent);
}

TEST_F(VoiceNodeTest, PauseSilencesTheVoiceAndResumeContinuesIt) {
    auto line = voiceNode(voice, AUDIO_TYPE_VOICE);
    line->startPlay();
    EXPECT_GT(levelOf(kVoiceHz), kAudible);
    line->pause();
    EXPECT_LT(levelOf(kVoiceHz), kSilent);
    line->resume();
    EXPECT_GT(levelOf(kVoiceHz), kAudible);
    EXPECT_TRUE(line->isPlaying());
}

TEST_F(VoiceNodeTest, DestroyingTheItemUnloadsItsSound) {
    auto sound = voiceNode(effect, AUDIO_TYPE_EFFECT);
    sound->startPlay();
    EXPECT_GT(levelOf(kEffectHz), kAudible);
    // Destroyed while still playing, without a stopPlay, so the destructor itself has to silence
    // the sound.
    sound.reset();
    EXPECT_TRUE(log.contains("~VoiceNode"));
    EXPECT_LT(levelOf(kEffectHz), kSilent);
}

TEST_F(VoiceNodeTest, DocumentTracksBuildMusicAndVoiceItems) {
    // The single picture makes the film 9000 ms long and the voice ends at 2000, which leaves 7000
    // ms of music for the fade-out flag checked below. The volume of 80 is a percentage and
    // arrives as 0.8.
    parseScenario(R"({"type":2,"id":1,"start_time":0,"duration":9000,"source":"p.png","private":{}})",
                  R"({"source":")" + music + R"(","start_time":0,"duration":8000,"type":0,"volume":80},
                     {"source":")" + voice + R"(","start_time":0,"duration":2000,"type":1})");
    const auto& tracks = source->getAudioData();
    ASSERT_EQ(tracks.size(), 2u);
    auto* bgm = dynamic_cast<BgmNode*>(tracks.at(0).get());
    auto* line = dynamic_cast<VoiceNode*>(tracks.at(1).get());
    ASSERT_NE(bgm, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(bgm->getVolume(), 0.8f);
    EXPECT_EQ(line->getAudioType(), AUDIO_TYPE_VOICE);
    // The film goes on more than 2 s after this voice: the music comes back up.
    EXPECT_TRUE(line->isFadeOut());
}

}  // namespace
}  // namespace itemstest
