/*
 * Runs GifNode against small generated GIFs of solid colours and reads one pixel over many frames
 * to see the animation move, freeze and go on. Counting colour changes instead of fixing exact
 * frames keeps the test independent of where in the loop it starts. A second test feeds a file
 * that has a GIF signature but no usable content.
 */
#include "ItemsFixture.h"
#include "model/items/GifNode.h"

namespace itemstest {
namespace {

class GifNodeTest : public ItemsTest {
protected:
    // The colour at (x, y) on each of the next `count` frames.
    std::vector<Pixel> colorsOverFrames(int x, int y, int count) {
        std::vector<Pixel> colors;
        for (int i = 0; i < count; ++i) {
            frames(1);
            colors.push_back(framePixel(x, y));
        }
        return colors;
    }
    // Counts the places where neighbours differ: red, red, blue, red gives 2. Lists with no or one
    // entry give 0.
    static int changes(const std::vector<Pixel>& colors) {
        int count = 0;
        for (size_t i = 1; i < colors.size(); ++i) count += colors[i] != colors[i - 1];
        return count;
    }
};

TEST_F(GifNodeTest, GifAnimatesOnThePictureLayerUntilPausedOrStopped) {
    const std::string path = dir.file("two.gif");
    writeSolidGif(path, 40, 40, {kRed, kBlue}, 10);
    GifNode gif(scene->pictureLayer(), 3, 0, 5000, 7, 0, 0, path);
    gif.setParams(100, 100);
    gif.startPlay();
    ASSERT_TRUE(gif.isPlaying());
    EXPECT_EQ(gif.getSprite()->getParent(), scene->pictureLayer());
    // The centre is the position plus half of the 40-pixel picture: 100 + 20 = 120.
    EXPECT_TRUE(log.contains("type:3 center pos:120.000000 120.000000"));

    frames(1);
    EXPECT_EQ(framePixel(100, 100), kRed);  // bottom-left corner at the position
    EXPECT_EQ(framePixel(139, 139), kRed);
    EXPECT_EQ(framePixel(99, 99), kBlack);
    // 0.1 s per frame: both frames within 0.4 s, one after the other.
    auto colors = colorsOverFrames(120, 120, 12);
    // A delay of 10 hundredths is 3 frames at 30 a second, so 12 frames span about four delays.
    // Asking for two changes leaves room for the unknown starting point within a delay.
    EXPECT_GE(changes(colors), 2);
    for (const Pixel& color : colors) EXPECT_TRUE(color == kRed || color == kBlue);

    gif.pause();
    // No frame is stepped here, so this reads the last one drawn. The comparison after the 12
    // frames ties the still picture to it, because changes() only compares entries with each
    // other.
    const Pixel frozen = framePixel(120, 120);
    EXPECT_EQ(changes(colorsOverFrames(120, 120, 12)), 0);
    EXPECT_EQ(framePixel(120, 120), frozen);
    gif.resume();
    EXPECT_GE(changes(colorsOverFrames(120, 120, 12)), 2);

    // A second start must not add another sprite, or stopPlay could leave one behind on the layer.
    gif.startPlay();  // already on the scene
    EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 1u);
    gif.stopPlay();
    frames(1);
    EXPECT_EQ(framePixel(120, 120), kBlack);
    EXPECT_FALSE(gif.isPlaying());
}

TEST_F(GifNodeTest, UndecodableGifShowsNothing) {
    testsupport::writeFile(dir.file("bad.gif"), "GIF89a not really");
    {
        // The node lives in its own scope so that its destructor has logged before the last check.
        GifNode gif(scene->pictureLayer(), 3, 0, 5000, 7, 0, 0, dir.file("bad.gif"));
        gif.setParams(0, 0);
        gif.startPlay();
        EXPECT_TRUE(log.contains("WARNING InstantGif::create failed"));
        EXPECT_FALSE(gif.isPlaying());
        EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 0u);
    }
    EXPECT_TRUE(log.contains("DEBUG destruct GifNode:" + dir.file("bad.gif")));
}

}  // namespace
}  // namespace itemstest
