/*
 * Checks timeline pictures by the pixels they leave in the frame, the children they put on the
 * picture layer and the lines they log. Some tests parse scenario JSON and let playAt start and
 * stop the items by their spans. The others build a PictureNode directly: setParams comes before
 * startPlay, and a frame must be drawn before its pixels are read back. Frame reads count rows
 * from the bottom, while the PNG patterns and the blur count from the top, so pictureOnFrame turns
 * the rows round. Cases looped inside one test share its scene and log.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "ItemsFixture.h"
#include "engine/render/Image.h"
#include "engine/scene/Sprite.h"
#include "model/StackBlur.h"
#include "model/items/PictureNode.h"

namespace itemstest {
namespace {

// Allows a difference of 3 in each of the four channels, alpha included, so 252 matches 255 and
// 251 does not.
MATCHER_P(NearPixel, expected, "") {
    for (int i = 0; i < 4; ++i)
        if (std::abs(arg[i] - expected[i]) > 3) return false;
    return true;
}

// The locate text is pasted in just before "blur", so it must be empty or end with a comma. The
// path goes in unescaped and must hold nothing that JSON would need escaped.
std::string pictureJson(int id, int start, int duration, const std::string& path, const std::string& locate,
                        int blur = 0) {
    return R"({"type":2,"id":)" + std::to_string(id) + R"(,"start_time":)" + std::to_string(start) +
           R"(,"duration":)" + std::to_string(duration) + R"(,"source":")" + path + R"(","private":{)" + locate +
           R"("blur":)" + std::to_string(blur) + "}}";
}

using PictureNodeTest = ItemsTest;

// The spans overlap: red runs from 0 to 1000 ms and green from 500 to 5500 ms. The three play
// times therefore see red alone, both, and green alone.
TEST_F(PictureNodeTest, PicturesShowAtTheirPositionsDuringTheirSpans) {
    const std::string red = writeSolidPng(dir.file("red.png"), 40, 30, kRed);
    const std::string green = writeSolidPng(dir.file("green.png"), 20, 20, kGreen);
    parseScenario(pictureJson(11, 0, 1000, red, R"("locate":{"pos_x":100,"pos_y":200},"layer_level":3,)") + "," +
                  pictureJson(12, 500, 5000, green, ""));
    ASSERT_EQ(source->getSpriteData().size(), 2u);
    const auto* first = dynamic_cast<PictureNode*>(source->getSpriteData()[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLayerLevel(), 3);
    EXPECT_FALSE(first->isBlur());

    playAt(0);
    // Bottom-left corner at the position.
    EXPECT_EQ(framePixel(100, 200), kRed);
    // At (100, 200) the 40 x 30 picture covers x 100 to 139 and y 200 to 229, so this is its last
    // pixel and the next two checks lie just outside it.
    EXPECT_EQ(framePixel(139, 229), kRed);
    EXPECT_EQ(framePixel(99, 200), kBlack);
    EXPECT_EQ(framePixel(100, 230), kBlack);
    EXPECT_EQ(framePixel(0, 0), kBlack);

    playAt(600);
    EXPECT_EQ(framePixel(120, 215), kRed);
    // No "locate": (-1, -1), one pixel left of and below the layer's origin.
    EXPECT_EQ(framePixel(0, 0), kGreen);
    // From -1 the 20 pixels reach 18, which leaves (19, 19) black.
    EXPECT_EQ(framePixel(18, 18), kGreen);
    EXPECT_EQ(framePixel(19, 19), kBlack);

    playAt(1200);
    EXPECT_EQ(framePixel(120, 215), kBlack);
    EXPECT_EQ(framePixel(5, 5), kGreen);
    // A stopped picture must take its sprite off the layer, not just hide it, so green's is the
    // one child left.
    EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 1u);
}

TEST_F(PictureNodeTest, StartingAPlayingPictureChangesNothing) {
    PictureNode picture(scene->pictureLayer(), 2, 0, 1000, 1, 0, 0, writeSolidPng(dir.file("red.png"), 40, 30, kRed));
    // The first two arguments are the position and the last one switches the blur on.
    picture.setParams(50, 60, -1, -1, -1, -1, -1, 0, 0);
    picture.startPlay();
    engine::Node* sprite = picture.getSprite();
    ASSERT_NE(sprite, nullptr);
    frames(1);
    const auto before = frameRgba();
    picture.startPlay();
    frames(1);
    // The same sprite pointer, one child and an identical frame together show that the second
    // start neither rebuilt nor doubled the picture.
    EXPECT_EQ(picture.getSprite(), sprite);
    EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 1u);
    EXPECT_TRUE(frameRgba() == before);

    picture.stopPlay();
    frames(1);
    // This point lies inside the area the picture covered, x 50 to 89 and y 60 to 89.
    EXPECT_EQ(framePixel(60, 70), kBlack);
    EXPECT_FALSE(picture.isPlaying());
    EXPECT_TRUE(log.contains("stop picture id:1"));
}

TEST_F(PictureNodeTest, UnloadablePictureShowsNothingAndStaysNotPlaying) {
    struct Case {
        const char* name;
        int blur;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"plain", 0, {"m_stageSprite is nullptr"}},
        {"blurred", 1, {"ERROR initWithImageFile err.", "m_stageSprite is nullptr"}},
    };
    // The file exists but cannot be decoded, so the failure comes from loading the image and not
    // from a missing path.
    testsupport::writeFile(dir.file("broken.png"), "not a picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        PictureNode picture(scene->pictureLayer(), 2, 0, 1000, 1, 0, 0, dir.file("broken.png"));
        picture.setParams(0, 0, -1, -1, -1, -1, -1, 0, c.blur);
        picture.setWillPlay(true);
        picture.startPlay();
        EXPECT_FALSE(picture.isPlaying());
        // A failed start leaves the will-play flag as it was set above.
        EXPECT_TRUE(picture.isWillPlay());
        EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 0u);
        for (const auto& line : c.lines) EXPECT_TRUE(log.contains(line)) << line;
    }
    // The log is cleared at the start of each case, so this line can come only from the blurred
    // picture, destroyed as the last case ended.
    EXPECT_TRUE(log.contains("DEBUG destruction PictureNode:" + dir.file("broken.png")));
}

// The view's pixels over a picture drawn at (0, 0), rows from the top as the image's.
std::vector<Pixel> pictureOnFrame(int width, int height) {
    // Image row y is read from frame row height - 1 - y: for a height of 96, row 0 comes from
    // frame row 95 and row 95 from frame row 0.
    const auto rgba = frameRgba();
    std::vector<Pixel> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(rgbaPixel(rgba, x, height - 1 - y));
    return pixels;
}

// Saturated colours whose blue byte is 0 (yellow, red, green) next to blue and white.
Pixel pattern(int x, int y) {
    // Blocks of 16 x 12 pixels form diagonal bands: (0, 0) gives index 0, yellow; (16, 0) gives 1,
    // red; (16, 12) gives 2, blue.
    const Pixel colors[] = {kYellow, kRed, kBlue, kGreen, kWhite};
    return colors[(x / 16 + y / 12) % 5];
}

// The expected pixels come from running stackblur on the same RGBA data that goes into the PNG, so
// the test pins the node's decoding, radius and drawing, not the blur algorithm itself.
TEST_F(PictureNodeTest, BlurredPictureIsTheStackBlurOfItsImage) {
    constexpr int kW = 160, kH = 96;
    struct Case {
        const char* name;
        bool withAlpha;
    };
    for (const Case c : {Case{"24-bit, opaque", false}, Case{"32-bit, alpha as it is", true}}) {
        SCOPED_TRACE(c.name);
        auto imagePixel = [&](int x, int y) {
            Pixel p = pattern(x, y);
            // Alpha rises from 0 in the left column to 255 in the right one; column 80 gets 80 *
            // 255 / 159 = 128.
            if (c.withAlpha) p[3] = (x * 255) / (kW - 1);
            return p;
        };
        std::vector<unsigned char> expected;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int channel : imagePixel(x, y)) expected.push_back(static_cast<unsigned char>(channel));
        // Blurs the buffer in place. Taking the radius from PictureNode keeps the expectation in
        // step if that constant changes.
        stackblur(expected.data(), kW, kH, PictureNode::kBlurRadius, 1);

        const std::string path = writePng(dir.file(std::string(c.name) + ".png"), kW, kH, imagePixel, c.withAlpha);
        PictureNode picture(scene->pictureLayer(), 2, 0, 1000, 1, 0, 0, path);
        picture.setParams(0, 0, -1, -1, -1, -1, -1, 0, 1);
        picture.startPlay();
        ASSERT_TRUE(picture.isPlaying());
        EXPECT_EQ(picture.getSprite()->getContentSize(), engine::Size(kW, kH));
        frames(1);
        const auto shown = pictureOnFrame(kW, kH);
        int mismatches = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            // Drawn over black with straight alpha.
            const int alpha = expected[i * 4 + 3];
            for (int channel = 0; channel < 3; ++channel) {
                // A blurred value of 200 with alpha 128 should show as 200 * 128 / 255 = 100. The
                // margin of 2 below absorbs rounding in the blending.
                const int want = expected[i * 4 + channel] * alpha / 255;
                if (std::abs(shown[i][channel] - want) > 2) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // With alpha the ramp starts at 0 in this corner, so brightness there can be asked of the
        // opaque case only.
        if (!c.withAlpha) {
            // No transparent holes where the blue byte is 0: the yellow corner stays bright.
            EXPECT_THAT(shown[0], NearPixel(Pixel{expected[0], expected[1], expected[2], 255}));
            EXPECT_GT(shown[0][0], 150);
        }
        picture.stopPlay();
        // Stopping a plain picture logs this line, as StartingAPlayingPictureChangesNothing
        // checks; stopping a blurred one does not.
        EXPECT_FALSE(log.contains("stop picture id:1"));
    }
}

// A story showing a blurred picture again (its scenes repeated) blurs it once; the same file
// shown plain is its own picture, not the blurred one.
TEST_F(PictureNodeTest, APictureBlurredAgainIsTheBlurredPictureOfBefore) {
    constexpr int kW = 64, kH = 48;
    const std::string path = writePng(dir.file("again.png"), kW, kH, pattern, false);
    // Each call builds its own node and destroys it on return, so a stamp that comes back in a
    // later call belongs to a texture that outlived the node which first showed it.
    const auto shownBy = [&](int blur) {
        PictureNode picture(scene->pictureLayer(), 2, 0, 1000, 1, 0, 0, path);
        picture.setParams(0, 0, -1, -1, -1, -1, -1, 0, blur);
        picture.startPlay();
        EXPECT_TRUE(picture.isPlaying());
        frames(1);
        const auto* sprite = dynamic_cast<engine::Sprite*>(picture.getSprite());
        // Stamped anew by every upload: the same stamp is the same decoded and blurred pixels.
        const uint64_t upload = sprite && sprite->getTexture() ? sprite->getTexture()->getContentVersion() : 0;
        const std::vector<Pixel> pixels = pictureOnFrame(kW, kH);
        picture.stopPlay();
        return std::make_pair(upload, pixels);
    };
    const auto first = shownBy(1);
    const auto again = shownBy(1);
    const auto plain = shownBy(0);
    // Zero stands for a missing sprite or texture. Without this check two failed lookups would
    // pass as the same upload.
    EXPECT_NE(first.first, 0u);
    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(again.second, first.second);
    EXPECT_NE(plain.first, first.first);
    EXPECT_NE(plain.second, first.second);
    EXPECT_EQ(plain.second[0], kYellow);
}

// The delay is the duration in seconds less one: 5000 ms gives 4.0, and 800 ms gives -0.2, which
// is passed on without being raised to 0.
TEST_F(PictureNodeTest, CreditsBackgroundAsksForItsScreenshotOneSecondBeforeItsEnd) {
    const std::string red = writeSolidPng(dir.file("red.png"), 40, 30, kRed);
    struct Case {
        int duration;
        float delay;
    };
    for (const Case c : {Case{5000, 4.0f}, Case{800, -0.2f}}) {
        SCOPED_TRACE(c.duration);
        log.clear();
        // Picture 22 is the credits background even at 800 ms, when picture 21 ends later, at 3000
        // ms. The choice does not follow the latest end.
        parseScenario(pictureJson(21, 0, 3000, red, "") + "," + pictureJson(22, 0, c.duration, red, ""));
        // The scene keeps its captures from one case to the next, so the new request is counted
        // from here.
        const size_t before = scene->captures().size();
        playAt(0);
        ASSERT_EQ(scene->captures().size(), before + 1);
        const auto& capture = scene->captures().back();
        EXPECT_FLOAT_EQ(capture.delay, c.delay);
        EXPECT_EQ(capture.dir, dir.path());
        EXPECT_EQ(capture.name, "0_0_22.png");
        EXPECT_TRUE(log.contains("Tail node id:22"));
        EXPECT_FALSE(dynamic_cast<PictureNode&>(*source->getSpriteData()[0]).isTailBackground());
        EXPECT_TRUE(dynamic_cast<PictureNode&>(*source->getSpriteData()[1]).isTailBackground());
    }
}

}  // namespace
}  // namespace itemstest
