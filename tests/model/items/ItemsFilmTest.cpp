/*
 * Plays whole documents through the real scene and core under FilmTest's manual clock, and checks
 * pixels, screenshots and sound at chosen play times. Documents are put together from item() and
 * track() strings, loaded, started and then advanced with playUntil, whose times must rise within
 * a film. The tests cover the timing of screenshots, music lowered under a voice, a stop handled
 * on a second thread, and one film with several kinds of item.
 */
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "EngineRunner.h"
#include "HelloWorldScene.h"
#include "ItemsFixture.h"
#include "core/StagePlayerController.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/render/Image.h"

// Items played by the real scene and core, from documents.
namespace itemstest {
namespace {

// `priv` is the inside of the "private" object without braces and may be empty. `source` is
// inserted as it is, so it must not hold characters that JSON needs escaped.
std::string item(int type, int id, int start, int duration, const std::string& source, const std::string& priv) {
    return R"({"type":)" + std::to_string(type) + R"(,"id":)" + std::to_string(id) + R"(,"start_time":)" +
           std::to_string(start) + R"(,"duration":)" + std::to_string(duration) + R"(,"source":")" + source +
           R"(","private":{)" + priv + "}}";
}

// In these tests type 0 is used for the music and type 1 for a voice line.
std::string track(const std::string& source, int start, int duration, int type) {
    return R"({"source":")" + source + R"(","start_time":)" + std::to_string(start) + R"(,"duration":)" +
           std::to_string(duration) + R"(,"type":)" + std::to_string(type) + "}";
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The colour at (x, y), rows from the top, of a decoded screenshot (its alpha is the capture's business).
std::array<int, 3> shotColor(const engine::Image& image, int x, int y) {
    // A pixel takes 3 or 4 bytes depending on the image, and the offset has to follow that. With 4
    // channels and a width of 760, (20, 20) starts at byte (20 x 760 + 20) x 4 = 60880.
    const int channels = image.hasAlpha() ? 4 : 3;
    const unsigned char* p = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * channels;
    return {p[0], p[1], p[2]};
}

class ItemsFilmTest : public FilmTest {
protected:
    // Plays a 9 s film of music at 440 Hz and one voice line at 1000 Hz. With two
    // tracks and the film going on long after the voice, the voice brings the music back.
    void playMusicAndVoice(int voiceStartMs, int voiceMs) {
        const std::string music = dir.file("music.wav");
        const std::string voice = dir.file("voice.wav");
        writeToneWav(music, 440, 9000);
        writeToneWav(voice, 1000, voiceMs);
        // The picture file is not written; the item is there to give the document a sprite
        // spanning the full 9 s.
        load(scenarioJson(item(2, 1, 0, 9000, dir.file("none.png"), ""),
                          track(music, 0, 9000, 0) + "," + track(voice, voiceStartMs, voiceMs, 1)));
        play();
    }
};

TEST_F(ItemsFilmTest, CreditsBackgroundScreenshotShowsItsPicture) {
    struct Case {
        int duration;
        long long absentAtMs;  // -1: taken as the picture starts
        long long presentAtMs;
    };
    const std::string red = writeSolidPng(dir.file("red.png"), 200, 200, kRed);
    // The 5 s picture has no screenshot at 3000 ms and has one at 4500 ms. The 800 ms picture has
    // its screenshot by 100 ms, so there is no earlier moment to check.
    for (const Case c : {Case{5000, 3000, 4500}, Case{800, -1, 100}}) {
        SCOPED_TRACE(c.duration);
        load(scenarioJson(item(2, 40, 0, c.duration, red, R"("locate":{"pos_x":380,"pos_y":170})")));
        play();
        const std::string shot = dir.file("0_0_40.png");
        if (c.absentAtMs >= 0) {
            playUntil(c.absentAtMs);
            EXPECT_FALSE(exists(shot));
        }
        playUntil(c.presentAtMs);
        ASSERT_TRUE(exists(shot));
        engine::Image image;
        ASSERT_TRUE(image.initWithImageFile(shot));
        EXPECT_EQ(image.getWidth(), 760);
        // The picture covers 380 to 579 by 170 to 369, around the screen's centre (480, 270).
        // Scaled from 960 to 760 wide, that centre lands near (380, 214), while (20, 20) stays on
        // the black background.
        EXPECT_EQ(shotColor(image, 380, 214), (std::array<int, 3>{255, 0, 0}));  // the picture, mid-scene
        EXPECT_EQ(shotColor(image, 20, 20), (std::array<int, 3>{0, 0, 0}));
        // Both cases use id 40 and thus the same file name; a file left over would make the second
        // case pass without a new screenshot.
        std::remove(shot.c_str());
    }
}

TEST_F(ItemsFilmTest, MusicIsDuckedUnderTheVoiceAndComesBackAfterIt) {
    playMusicAndVoice(1000, 1000);
    auto* audio = engine::SimpleAudioEngine::getInstance();
    playUntil(500);
    // The level before the voice is the reference for later ones, so the ratios do not depend on
    // how loud the device plays the tone.
    const double full = levelOf(440);
    ASSERT_GT(full, 0.2);

    playUntil(1500);
    // The volume setting and the measured tone are checked separately: the first shows what was
    // asked of the engine, the second what is heard.
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.4f);
    EXPECT_NEAR(levelOf(440) / full, 0.4, 0.02);
    EXPECT_GT(levelOf(1000), 0.2);

    playUntil(2300);  // the voice has stopped; the music is on its way up
    // The voice ends at 2000 ms. 300 ms later the volume must lie strictly between its lowered and
    // full values, which shows a gradual return and not a jump.
    EXPECT_GT(audio->getBackgroundMusicVolume(), 0.5f);
    EXPECT_LT(audio->getBackgroundMusicVolume(), 1.0f);
    playUntil(2000 + 2300);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    EXPECT_NEAR(levelOf(440) / full, 1.0, 0.02);
    EXPECT_LT(levelOf(1000), 0.001);
}

TEST_F(ItemsFilmTest, PlayerStopFromTheCoreThreadSilencesTheSoundsWhileTheSceneDraws) {
    playMusicAndVoice(500, 3000);
    playUntil(1000);
    ASSERT_GT(levelOf(1000), 0.2);

    // stop() only places the request; it is carried out by the core's next loop iteration.
    ASSERT_EQ(StagePlayerController::getInstance()->stop(), 0);
    std::atomic<bool> stopped{false};
    // That iteration blocks until the scene has confirmed the stop, and frames are stepped on the
    // main thread. Running both on one thread would leave nobody to give the confirmation. The
    // flag is atomic because the two threads share it.
    std::thread coreThread([&] {
        EngineRunner::getInstance().getScene()->getCore()->runLoopIteration();
        stopped = true;
    });
    // The core waits for the scene's confirmation, at most 10 waits of 100 ms.
    for (int frame = 0; frame < 300 && !stopped; ++frame) {
        EngineRunner::getInstance().stepFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    coreThread.join();
    EXPECT_TRUE(log.contains("stopPlay m_uSoundId"));
    EXPECT_TRUE(log.contains("stopPlay bgm"));
    auto levels = levelsOf({440, 1000});
    EXPECT_LT(levels[0], 0.001);
    EXPECT_LT(levels[1], 0.001);
    EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(ItemsFilmTest, EveryKindPlaysAtItsTimeUntilTheFilmEnds) {
    const std::string folder = dir.file("anim");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeSolidPng(folder + "/00.png", 40, 40, kWhite);
    writeSolidPng(folder + "/01.png", 40, 40, kYellow);
    const std::string gif = dir.file("blue.gif");
    writeSolidGif(gif, 40, 40, {kBlue, kGreen}, 10);
    // White covers 50 to 149 in both directions of a 200-pixel picture. It is the same upside
    // down, so counting rows from the top here and from the bottom in framePixel makes no
    // difference.
    auto whiteSquareOnBlack = [](int x, int y) { return x >= 50 && x < 150 && y >= 50 && y < 150 ? kWhite : kBlack; };
    const std::string sprites =
        item(2, 1, 0, 3000, writeSolidPng(dir.file("red.png"), 40, 40, kRed), R"("locate":{"pos_x":100,"pos_y":100})") +
        "," + item(2, 2, 1000, 2000, writePng(dir.file("square.png"), 200, 200, whiteSquareOnBlack),
                   R"("locate":{"pos_x":600,"pos_y":300},"blur":1)") +
        "," + item(3, 3, 0, 3000, gif, R"("locate":{"pos_x":300,"pos_y":100})") + "," +
        item(9, 4, 500, 2500, folder, R"("locate":{"pos_x":500,"pos_y":120})") + "," +
        item(7, 5, 2000, 0, "", R"("moveTo_x":0,"moveTo_y":-50,"scale":1.0)");
    // The music is as long as the sprites, 3000 ms, so nothing extends the film beyond that.
    const std::string music = dir.file("music.wav");
    writeToneWav(music, 440, 3000);
    load(scenarioJson(sprites, track(music, 0, 3000, 0)));
    play();

    playUntil(300);
    EXPECT_EQ(framePixel(110, 110), kRed);
    const Pixel gifColor = framePixel(310, 110);
    // Either colour is accepted, since the GIF's place in its loop at this time is not what is
    // being tested.
    EXPECT_TRUE(gifColor == kBlue || gifColor == kGreen);
    EXPECT_EQ(framePixel(500, 120), kBlack);  // the animation starts at 500 ms
    EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());

    playUntil(1500);
    // The animation is centred on its position, unlike the pictures and the GIF, which have their
    // lower-left corner there. It covers 480 to 519 by 100 to 139.
    const Pixel animated = framePixel(500, 120);
    EXPECT_TRUE(animated == kWhite || animated == kYellow);
    // The blurred white square on black: bright but not white in its middle, grey
    // 10 pixels outside its edge, black in the picture's corner.
    EXPECT_GT(framePixel(700, 400)[0], 150);
    EXPECT_LT(framePixel(700, 400)[0], 250);
    EXPECT_GT(framePixel(640, 400)[0], 20);
    EXPECT_LT(framePixel(640, 400)[0], framePixel(700, 400)[0]);
    EXPECT_EQ(framePixel(601, 301)[0], 0);

    playUntil(2100);  // the camera has moved the picture layer down by 50
    // The red square covered 100 to 139 upwards and now covers 50 to 89, so it has reached y = 60
    // and left y = 130.
    EXPECT_EQ(framePixel(110, 60), kRed);
    EXPECT_EQ(framePixel(110, 130), kBlack);

    // The film is over at 3000 ms, so playUntil returns because the core has left _PLAY, not
    // because 4000 was reached.
    playUntil(4000);
    EXPECT_EQ(StagePlayerController::getInstance()->getPlayerState(), _FINISH);
}

}  // namespace
}  // namespace itemstest
