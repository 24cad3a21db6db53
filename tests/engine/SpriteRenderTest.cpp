#include "EngineFixture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

namespace {
const EngineTest::Pixel kRed = {255, 0, 0, 255};
const EngineTest::Pixel kGreen = {0, 255, 0, 255};
const EngineTest::Pixel kBlack = {0, 0, 0, 255};
}  // namespace

TEST_F(EngineTest, SpriteDrawsAtItsPosition) {
    startEngine();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(40, 20, kRed));
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(100, 50);
    m_scene->addChild(sprite);
    frames(1);
    EXPECT_THAT(framePixel(101, 51), NearPixel(kRed));
    EXPECT_THAT(framePixel(138, 68), NearPixel(kRed));
    EXPECT_THAT(framePixel(99, 51), NearPixel(kBlack));
    EXPECT_THAT(framePixel(141, 51), NearPixel(kBlack));
    EXPECT_THAT(framePixel(101, 71), NearPixel(kBlack));
}
