/*
 * Checks the play state, time span, position test and centre calculation that scenario items
 * share. A bare BaseNode stands for an item without a sprite, while TestGraphItem puts a 100x40
 * node on a real layer so that pause, stop and centring have something to act on. The design size
 * and visible origin are static, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include "engine/scene/Layer.h"
#include "model/GraphNode.h"
#include "support/TestSupport.h"

namespace {

// Puts a node of the given content size on the item's layer, as an item's start would.
class TestGraphItem : public GraphNode {
public:
    TestGraphItem(engine::Layer* layer, float x, float y) : GraphNode(layer, 2, 0, 1000, 30, 0, 0, "p.png") {
        m_fPosX = x;
        m_fPosY = y;
    }
    void startPlay() override {
        engine::Node* sprite = engine::Node::create();
        sprite->setContentSize(engine::Size(100, 40));
        m_stageLayer->addChild(sprite);
        m_stageSprite = sprite;
        m_bPlaying = true;
    }
};

class BaseNodeTest : public ::testing::Test {
protected:
    BaseNodeTest() : layer(engine::Layer::create()) {
        layer->retain();
        BaseNode::sBaseWidth = 960;
        BaseNode::sBaseHeight = 540;
    }
    ~BaseNodeTest() override {
        // The pool is emptied while the fixture still holds its own reference, so the layer is
        // still alive at that point and is let go by the release below.
        engine::AutoreleasePool::getInstance().clear();
        layer->release();
        BaseNode::sBaseWidth = 960;
        BaseNode::sBaseHeight = 540;
        GraphNode::sVisibleOrigin = engine::Vec2();
    }

    testsupport::LogCapture log;
    engine::Layer* layer;
};

TEST_F(BaseNodeTest, SceneMarkerOnlyTogglesItsFlags) {
    BaseNode marker(nullptr, 8, 100, 100, 40, 40, 0, "");
    EXPECT_FALSE(marker.isPlaying());
    EXPECT_FALSE(marker.isWillPlay());
    marker.setWillPlay(true);
    marker.startPlay();
    EXPECT_TRUE(marker.isPlaying());
    EXPECT_EQ(marker.getSprite(), nullptr);
    // Without a layer or sprite, pause and resume must simply do nothing. stopPlay then clears
    // both flags, including the will-play flag set before the start.
    marker.pause();
    marker.resume();
    marker.stopPlay();
    EXPECT_FALSE(marker.isPlaying());
    EXPECT_FALSE(marker.isWillPlay());
    EXPECT_EQ(marker.getSpriteType(), 8);
    EXPECT_EQ(marker.getType(), 8);
}

TEST_F(BaseNodeTest, EndTimeIsA64BitSum) {
    // The start is 2147482647, and adding 2000 gives 2147484647, which is 1000 past the largest
    // 32-bit int.
    const BaseNode item(nullptr, 2, 2147483647 - 1000, 2000, 1, 0, 0, "");
    EXPECT_EQ(item.getEndTime(), 2147484647LL);
    const BaseNode negative(nullptr, 50, -1, 4000, 2, 0, 0, "");
    EXPECT_EQ(negative.getStartTime(), -1);
    EXPECT_EQ(negative.getEndTime(), 3999);
}

TEST_F(BaseNodeTest, StopTakesTheSpriteOffTheLayerAndPauseActsOnIt) {
    TestGraphItem item(layer, 10, 20);
    item.setWillPlay(true);
    item.startPlay();
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    // Fetched before stopPlay, which resets the item's own pointer; it is not used again once the
    // sprite has left the layer.
    engine::Node* sprite = item.getSprite();
    item.pause();
    EXPECT_TRUE(sprite->isPaused());
    item.resume();
    EXPECT_FALSE(sprite->isPaused());
    item.stopPlay();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(item.getSprite(), nullptr);
    EXPECT_FALSE(item.isPlaying());
    EXPECT_FALSE(item.isWillPlay());
}

TEST_F(BaseNodeTest, PositionCheckReportsOutOfRangeWithoutMoving) {
    struct Case {
        float x, y;
        bool invalid;
    };
    // Both edges are inclusive: 960 and 540 pass, while 961, 541 and anything below zero fail.
    const Case cases[] = {{0, 0, false},    {960, 540, false}, {961, 0, true},
                          {-1, 10, true},  {10, 541, true},   {10, -0.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        log.clear();
        TestGraphItem item(layer, c.x, c.y);
        EXPECT_EQ(item.coordinateInvalide(), c.invalid);
        item.calculatePlayCoordinate();
        // A bad position is logged twice, once by the direct check and once by
        // calculatePlayCoordinate.
        EXPECT_EQ(log.count("coordinateInvalide false"), c.invalid ? 2u : 0u);
        EXPECT_EQ(item.getPositionX(), c.x);
        EXPECT_EQ(item.getPositionY(), c.y);
    }
    // The bounds follow the document's design size.
    BaseNode::sBaseWidth = 720;
    EXPECT_TRUE(TestGraphItem(layer, 721, 0).coordinateInvalide());
}

TEST_F(BaseNodeTest, CentreAddsHalfTheContentToOriginAndPosition) {
    GraphNode::sVisibleOrigin = engine::Vec2(5, 7);
    TestGraphItem item(layer, 10, 20);
    item.calculateSpriteCenterPos();  // no sprite yet: logged, no centre
    EXPECT_EQ(item.getCenterPos(), engine::Vec2());
    EXPECT_TRUE(log.contains("has no sprite"));

    item.startPlay();
    item.calculateSpriteCenterPos();
    // Across, 5 + 10 + 100 / 2 = 65; up, 7 + 20 + 40 / 2 = 47.
    EXPECT_EQ(item.getCenterPos(), engine::Vec2(65, 47));
    EXPECT_TRUE(log.contains("type:2 center pos:65.000000 47.000000"));
    item.stopPlay();
}

}  // namespace
