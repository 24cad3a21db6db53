/*
 * Plays a small document with a picture and two camera items and checks the effect on the scene's
 * layers. The picture sits on the picture layer and a green square is put straight on the text
 * layer, so the test can see that a camera item moves one and leaves the other. ItemsTest::playAt
 * starts and stops the items for a given time, and pixels are read from the frame it draws.
 */
#include "ItemsFixture.h"
#include "engine/scene/Sprite.h"
#include "model/items/CameraNode.h"
#include "model/items/PictureNode.h"

namespace itemstest {
namespace {

using CameraNodeTest = ItemsTest;

// `priv` is the inside of the "private" object, without its braces. The duration is fixed at 500,
// so an item that starts at 1000 has its span over at 1500.
std::string cameraJson(int id, int start, const std::string& priv) {
    return R"({"type":7,"id":)" + std::to_string(id) + R"(,"start_time":)" + std::to_string(start) +
           R"(,"duration":500,"source":"","private":{)" + priv + "}}";
}

TEST_F(CameraNodeTest, CameraMovesAndScalesThePictureLayerOnly) {
    const std::string red = writeSolidPng(dir.file("red.png"), 40, 40, kRed);
    engine::Sprite* caption = engine::Sprite::create(writeSolidPng(dir.file("green.png"), 40, 40, kGreen));
    caption->setPosition(620, 320);
    scene->textLayer()->addChild(caption);
    parseScenario(R"({"type":2,"id":1,"start_time":0,"duration":9000,"source":")" + red +
                  R"(","private":{"locate":{"pos_x":100,"pos_y":100}}},)" +
                  cameraJson(2, 1000, R"("moveTo_x":50,"moveTo_y":20,"scale":0.5)") + "," +
                  cameraJson(3, 3000, R"("moveTo_x":0,"moveTo_y":0)"));
    // The items keep the order of the document, which makes index 1 the first camera item.
    ASSERT_NE(dynamic_cast<CameraNode*>(source->getSpriteData()[1].get()), nullptr);

    playAt(0);
    EXPECT_EQ(framePixel(120, 120), kRed);

    // Worked out for the left edge: 480 + (100 - 480) x 0.5 + 50 = 340. For the lower edge: 270 +
    // (100 - 270) x 0.5 + 20 = 205. The 40-pixel square shrinks to 20.
    playAt(1000);
    // The layer scales about the screen's centre (480, 270) and its position moves
    // its corner: (100..140, 100..140) becomes (340..360, 205..225).
    EXPECT_EQ(scene->pictureLayer()->getPosition(), engine::Vec2(50, 20));
    EXPECT_FLOAT_EQ(scene->pictureLayer()->getScale(), 0.5f);
    EXPECT_EQ(framePixel(120, 120), kBlack);
    EXPECT_EQ(framePixel(341, 206), kRed);
    EXPECT_EQ(framePixel(358, 223), kRed);
    EXPECT_EQ(framePixel(362, 215), kBlack);
    // Had the text layer moved too, the green square would cover 590 to 610 across and this point
    // would be black.
    EXPECT_EQ(framePixel(620, 320), kGreen);
    // A camera item does its work in startPlay and does not count as playing, even within its
    // span.
    EXPECT_FALSE(source->getSpriteData()[1]->isPlaying());

    playAt(2000);  // after the camera item's span: the cut stays
    EXPECT_EQ(framePixel(350, 215), kRed);

    playAt(3000);  // no "scale": nothing on the picture layer shows
    EXPECT_FLOAT_EQ(scene->pictureLayer()->getScale(), 0.0f);
    // The whole frame is searched, so a remnant of the red picture anywhere would be found. The
    // green caption is not counted, as its red channel is not 255.
    const auto rgba = frameRgba();
    int redPixels = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) redPixels += rgba[i] == 255 && rgba[i + 1] == 0;
    EXPECT_EQ(redPixels, 0);
    EXPECT_EQ(framePixel(620, 320), kGreen);
    EXPECT_EQ(scene->textLayer()->getScale(), 1.0f);
}

}  // namespace
}  // namespace itemstest
