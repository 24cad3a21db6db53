/*
 * Checks how BgmNode objects share the engine's one music channel, by measuring tones in audio
 * rendered offline. Tracks at different pitches make it possible to tell which one is sounding.
 * The tests cover overlapping tracks, pausing and resuming, and stopping a node that is not
 * playing.
 */
#include "ItemsFixture.h"
#include "model/items/BgmNode.h"

namespace itemstest {
namespace {

using BgmNodeTest = AudioItemsTest;

constexpr double kAudible = 0.25;  // a 0.5 peak mono tone through the device's pan law
// A level between the two limits satisfies neither check, so a half-faded tone fails the test
// instead of passing as on or off.
constexpr double kSilent = 0.001;

TEST_F(BgmNodeTest, OverlappingTracksKeepTheFirstAndEitherStopEndsTheMusic) {
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    writeToneWav(first, 440, 4000);
    writeToneWav(second, 660, 4000);
    // Both nodes are built again for each round, and the last stop of a round leaves the channel
    // free for the next.
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "first stops" : "second stops");
        BgmNode a(scene->pictureLayer(), 1, 0, 4000, 0, 0, 0, first);
        BgmNode b(scene->pictureLayer(), 1, 1000, 4000, 1, 0, 0, second);
        a.startPlay();
        b.startPlay();
        EXPECT_TRUE(a.isPlaying());
        EXPECT_TRUE(b.isPlaying());
        // Both pitches are measured in the same rendered block. The second node reports that it is
        // playing although its 660 Hz tone is not heard.
        auto levels = levelsOf({440, 660});
        EXPECT_GT(levels[0], kAudible);
        EXPECT_LT(levels[1], kSilent);

        BgmNode& stopped = stopFirst ? a : b;
        BgmNode& other = stopFirst ? b : a;
        stopped.stopPlay();
        EXPECT_FALSE(stopped.isPlaying());
        EXPECT_TRUE(other.isPlaying());
        // The first track falls silent even when it was the second node that stopped, because a
        // stop acts on the shared channel and not on the node's own file.
        EXPECT_LT(levelOf(440), kSilent);
        other.stopPlay();
    }
}

TEST_F(BgmNodeTest, PauseAndResumeTheMusicChannel) {
    const std::string path = dir.file("music.wav");
    writeToneWav(path, 440, 4000);
    BgmNode music(scene->pictureLayer(), 1, 0, 4000, 0, 0, 0, path);
    // This node has the same file as the playing one but was not started, so its resume() must
    // leave the paused channel alone.
    BgmNode notStarted(scene->pictureLayer(), 1, 5000, 4000, 1, 0, 0, path);
    music.startPlay();
    music.pause();
    EXPECT_LT(levelOf(440), kSilent);
    notStarted.resume();  // only a playing track resumes the channel
    EXPECT_LT(levelOf(440), kSilent);
    music.resume();
    EXPECT_GT(levelOf(440), kAudible);
}

TEST_F(BgmNodeTest, StoppingMusicThatIsNotPlayingKeepsItsWillPlayFlag) {
    // The file is not created and startPlay is not called; stopPlay still logs, but leaves the
    // flag as it was set.
    BgmNode music(scene->pictureLayer(), 1, 0, 4000, 0, 0, 0, dir.file("none.wav"));
    music.setWillPlay(true);
    music.stopPlay();
    EXPECT_TRUE(music.isWillPlay());
    EXPECT_TRUE(log.contains("DEBUG stopPlay bgm"));
}

}  // namespace
}  // namespace itemstest
