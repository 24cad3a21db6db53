#include "EngineRunner.h"
#include "HelloWorldScene.h"
#include "TextFixture.h"
#include "core/StagePlayerController.h"
#include "engine/render/Image.h"

// The title card, a text and the credits played by the real scene and core.
namespace itemstest {
namespace {

// Screenshot size, or 0 x 0 when there is none.
engine::Size shotSize(const std::string& path) {
    engine::Image image;
    if (!image.initWithImageFile(path)) return {};
    return engine::Size(static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight()));
}

class TextFilmTest : public FilmTest {
protected:
    // As load(), but with the title card and the credits the player adds.
    void loadWithTitleAndCredits(const std::string& json) {
        ASSERT_EQ(StagePlayerController::getInstance()->setDataSource("", json, dir.path(), false, false), 0);
        TavoCore* core = EngineRunner::getInstance().getScene()->getCore();
        core->runLoopIteration();
        EngineRunner::getInstance().stepFrame();
        core->runLoopIteration();
        ASSERT_EQ(StagePlayerController::getInstance()->getPlayerState(), _INITED);
    }
};

TEST_F(TextFilmTest, TitleCardVoiceOverAndCreditsPlayAtTheirTimesUntilTheEnd) {
    const std::string json = R"({"version":"1","design_width":960,"design_height":540,"playTitle":"小猫 Kitty",
        "directorName":"张三","scriptWriter":"Lee","publisher":"星光","actors":[{"role":"小猫","voicer":"王五"}],
        "sprite":[
        {"type":7,"start_time":0,"duration":0,"source":"","id":3,"private":{}},
        {"type":5,"start_time":1600,"duration":1000,"source":"旁白 Voice","id":7,"private":{"type":2}},
        {"type":8,"start_time":3000,"duration":0,"source":"","id":9}]})";
    loadWithTitleAndCredits(json);
    play();

    // The title card over the middle of the scene, then its screenshot.
    playUntil(300);
    const Ink title = inkInFrame(isTextColour);
    EXPECT_GT(title.count, 0);
    EXPECT_LT(title.bottom, 270);
    EXPECT_GT(title.top, 270);
    EXPECT_EQ(shotSize(dir.file("0_3_1.png")), engine::Size(760, 428));

    // The voice-over on the bottom edge, the title card gone.
    playUntil(1900);
    const Ink voiceOver = inkInFrame(isTextColour);
    EXPECT_GT(voiceOver.count, 0);
    EXPECT_LT(voiceOver.top, 100);
    EXPECT_EQ(shotSize(dir.file("0_3_7.png")), engine::Size(760, 428));

    // The credits: white lines from x 152, scrolled out of the picture within 3 s.
    playUntil(3200);
    const Ink credits = inkInFrame(isWhite);
    EXPECT_GT(credits.count, 0);
    EXPECT_NEAR(credits.left, 152, 4);
    EXPECT_EQ(inkInFrame(isTextColour).count, 0);
    playUntil(6200);
    EXPECT_EQ(inkInFrame(isWhite).count, 0);

    playUntil(7000);
    EXPECT_EQ(StagePlayerController::getInstance()->getPlayerState(), _FINISH);
}

}  // namespace
}  // namespace itemstest
