/*
 * Checks the closing credits: a dark mask over the scene, a block of text lines that scrolls up
 * and out, and a logo that rises into place. makeTail builds the node through the NodeFactory,
 * startPlay adds its parts to the text layer, and frames() then moves the scroll on in fixed
 * steps, so positions can be compared exactly. expectBlockLayout returns the block's height, from
 * which the tests work out where the scroll must end. The plain grey picture from TextItemsTest
 * lies underneath, which lets the mask, the white text and the red logo be told apart by colour.
 */
#include "TextFixture.h"
#include "model/NodeFactory.h"
#include "model/items/TailNode.h"

namespace itemstest {
namespace {

using engine::Label;
using engine::Vec2;

constexpr int kLogoWidth = 100;
constexpr int kLogoHeight = 60;
// Three seconds take 90 frames, so 95 leaves five to spare.
constexpr int kFramesFor3s = 95;  // 3 s at 30 frames per second, with room for a first frame of dt 0

// Strict limits keep the grey background and the white text from counting as logo.
bool isRed(const Pixel& p) { return p[0] > 240 && p[1] < 15 && p[2] < 15; }

class TailNodeTest : public TextItemsTest {
protected:
    void SetUp() override {
        TextItemsTest::SetUp();
        logoPath = writeSolidPng(dir.file("logo.png"), kLogoWidth, kLogoHeight, kRed);
    }

    // Built through the credits' construction function, as the parser builds them.
    std::shared_ptr<TailNode> makeTail(const std::string& title, const std::string& logo,
                                       const std::vector<std::string>& cast) {
        // Returns null when no construction function is registered or when it builds another type,
        // so callers must check the result before using it.
        const NodeBinding binding = NodeFactory::find(NodeKind::Tail);
        if (!binding.create) return nullptr;
        NodeParams params;
        params.playTitle = title;
        params.publisher = "星光";
        params.directorName = "张三";
        params.scriptWriter = "Lee";
        // None of the expected line lists holds this text, so a label made from it would fail the
        // layout check.
        params.playSubtitle = "不显示的副标题";
        params.logo = logo;
        params.castLines = cast;
        const NodeArgs args{textLayer(), NODE_TYPE_TAIL, 0, 4000, 2, 0, 0, {}};
        return std::dynamic_pointer_cast<TailNode>(binding.create(args, params));
    }

    std::string logoPath;
};

// Checks that each line stands with its left edge at the container's x and its
// centre at the running offset, which starts leadingGap below the block's origin
// and moves down by each line's height and the gap after it; returns the block's
// height.
int expectBlockLayout(const std::vector<Label*>& labels, const std::vector<std::string>& texts,
                      const std::vector<int>& gapsAfter, int leadingGap = 0) {
    EXPECT_EQ(labels.size(), texts.size());
    // Offsets are negative because y grows upwards and the block hangs down from its origin.
    int offset = -leadingGap;
    // Stopping at the shorter list lets a wrong label count fail above without reading past the
    // end. gapsAfter must have an entry for each text.
    for (size_t i = 0; i < labels.size() && i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const Label* label = labels[i];
        EXPECT_EQ(label->getString(), texts[i]);
        // Labels are placed by their centre, so half the width as x puts the left edge at 0.
        EXPECT_EQ(label->getPosition(), Vec2(label->getContentSize().width / 2, static_cast<float>(offset)));
        EXPECT_TRUE(isWhite({label->getTextColor().r, label->getTextColor().g, label->getTextColor().b, 255}));
        // The step is the whole height of this label plus its gap, with the height cut to whole
        // pixels. A label 46.5 high with a gap of 20 moves the next centre down by 66.
        offset -= gapsAfter[i] + static_cast<int>(label->getContentSize().height);
    }
    return -offset;
}

TEST_F(TailNodeTest, CreditsDarkenTheSceneScrollTheBlockAwayAndRaiseTheLogo) {
    const std::vector<std::string> cast = {"角色：小猫  (音: 王五)", "            小狗  (音：无)"};
    auto tail = makeTail("小猫 Kitty", logoPath, cast);
    ASSERT_NE(tail, nullptr);
    tail->setWillPlay(true);
    tail->startPlay();
    ASSERT_NE(tail->getMask(), nullptr);
    ASSERT_NE(tail->getContainer(), nullptr);
    ASSERT_NE(tail->getSprite(), nullptr);
    // The mask first, so the credits and the logo lie over it.
    const std::vector<engine::Node*> shown = {tail->getMask(), tail->getContainer(), tail->getSprite()};
    // Later children are drawn over earlier ones, so the order matters here as well as the number.
    EXPECT_EQ(textLayer()->getChildren(), shown);

    Label* container = tail->getContainer();
    const std::vector<Label*> labels = labelsOf(container);
    // Title, publisher, director and writer, then the two cast lines.
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0]->getFontDefinition().fontSize, 40);
    EXPECT_TRUE(labels[0]->getFontDefinition().bold);
    EXPECT_EQ(labels[1]->getFontDefinition().fontSize, 32);
    EXPECT_FALSE(labels[1]->getFontDefinition().bold);
    const int blockHeight = expectBlockLayout(
        labels, {"小猫 Kitty", "发布：星光", "导演：张三", "编剧：Lee", cast[0], cast[1]}, {20, 44, 20, 20, 20, 20});
    // The block's origin starts at half the view's height of 540.
    EXPECT_EQ(container->getPosition(), Vec2(152, 270));
    // The position is the logo's centre: -(60 + 62) = -122, which puts its top edge at -92, well
    // under the bottom of the view.
    EXPECT_EQ(tail->getSprite()->getPosition(), Vec2(480, -(kLogoHeight + 62)));

    // The grey expected below is 200 * 235 / 255 = 184. isGrey allows 3 either way, so the
    // unmasked 200 would fail.
    frames(1);
    // 20 of 255 black over the whole scene; the white lines start at x 152.
    EXPECT_TRUE(isGrey(framePixel(900, 500), kBackgroundGrey * (255 - 20) / 255));
    const Ink lines = inkInFrame(isWhite);
    EXPECT_GT(lines.count, 0);
    EXPECT_NEAR(lines.left, 152, 4);
    EXPECT_EQ(inkInFrame(isRed).count, 0);  // the logo is still below the screen

    frames(kFramesFor3s);
    // The origin ends one block height above the top of the view. As the lines hang below it, even
    // the last one is then past 540.
    EXPECT_EQ(container->getPosition(), Vec2(152, static_cast<float>(540 + blockHeight)));
    // The centre stops at 342 + 30 = 372, so the logo's bottom edge rests at 342, as the pixels
    // confirm below.
    EXPECT_EQ(tail->getSprite()->getPosition(), Vec2(480, 342 + kLogoHeight / 2));
    frames(1);
    EXPECT_EQ(inkInFrame(isWhite).count, 0);  // the block has left the picture
    const Ink logo = inkInFrame(isRed);
    EXPECT_EQ(logo.bottom, 342);
    EXPECT_EQ(logo.height(), kLogoHeight);
    EXPECT_EQ(logo.left, 480 - kLogoWidth / 2);
    EXPECT_EQ(logo.width(), kLogoWidth);
    // The end of the scroll does not end the item; it plays on until stopPlay.
    EXPECT_TRUE(tail->isPlaying());
    tail->stopPlay();
}

// A logo that cannot be shown must not hold up the credits: mask and block still appear and the
// block still scrolls. The "Do not find logo" line is for a file that is not there, so a file that
// exists but is no picture does not log it.
TEST_F(TailNodeTest, WithoutAUsableLogoTheCreditsShowNoSprite) {
    const std::string notAPicture = dir.file("logo.txt");
    testsupport::writeFile(notAPicture, "not a picture");
    struct Case {
        const char* name;
        std::string logo;
        bool logged;
    };
    const Case cases[] = {
        {"no logo", "", true}, {"missing file", dir.file("none.png"), true}, {"not a picture", notAPicture, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto tail = makeTail("小猫", c.logo, {});
        ASSERT_NE(tail, nullptr);
        tail->startPlay();
        EXPECT_EQ(log.contains("ERROR Do not find logo. file " + c.logo + " not exit"), c.logged);
        EXPECT_EQ(tail->getSprite(), nullptr);
        EXPECT_EQ(textLayer()->getChildrenCount(), 2u);  // mask and block
        EXPECT_NE(tail->getContainer()->getNumberOfRunningActions(), 0u);
        EXPECT_TRUE(tail->isPlaying());
        tail->stopPlay();
    }
}

// A line without text has no height but its gap still counts. An empty title moves the first label
// down by 20, and an empty cast line adds its 20 to the writer's, making 40.
TEST_F(TailNodeTest, EmptyLinesAddNoLabelButKeepTheirGaps) {
    struct Case {
        const char* name;
        std::string title;
        std::vector<std::string> cast;
        std::vector<std::string> texts;
        std::vector<int> gapsAfter;
        int leadingGap;  // of lines without a label, before the first label
    };
    const Case cases[] = {
        {"no actors", "小猫", {}, {"小猫", "发布：星光", "导演：张三", "编剧：Lee"}, {20, 44, 20, 20}, 0},
        {"empty title",
         "",
         {"角色：小猫"},
         {"发布：星光", "导演：张三", "编剧：Lee", "角色：小猫"},
         {44, 20, 20, 20},
         20},
        {"empty cast line", "小猫", {""}, {"小猫", "发布：星光", "导演：张三", "编剧：Lee"}, {20, 44, 20, 40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tail = makeTail(c.title, logoPath, c.cast);
        ASSERT_NE(tail, nullptr);
        tail->startPlay();
        Label* container = tail->getContainer();
        ASSERT_NE(container, nullptr);
        // The height returned includes the leading gap, so the end of the scroll below depends on
        // the gaps of unlabelled lines too.
        const int blockHeight = expectBlockLayout(labelsOf(container), c.texts, c.gapsAfter, c.leadingGap);
        // The block ends its scroll its own height above the picture.
        frames(kFramesFor3s);
        EXPECT_EQ(container->getPosition(), Vec2(152, static_cast<float>(540 + blockHeight)));
        tail->stopPlay();
    }
}

TEST_F(TailNodeTest, PauseDuringTheScrollFreezesBlockAndLogoAndResumeContinuesBoth) {
    auto tail = makeTail("小猫", logoPath, {"角色：小猫"});
    ASSERT_NE(tail, nullptr);
    tail->startPlay();
    engine::Node* block = tail->getContainer();
    engine::Node* logo = tail->getSprite();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(logo, nullptr);
    // One second, about a third of the way, so both parts are caught in motion.
    frames(30);
    const Vec2 blockAtPause = block->getPosition();
    const Vec2 logoAtPause = logo->getPosition();
    EXPECT_GT(blockAtPause.y, 270);
    EXPECT_GT(logoAtPause.y, -(kLogoHeight + 62));
    EXPECT_LT(logoAtPause.y, 342 + kLogoHeight / 2);

    tail->pause();
    // Draws the paused state once, so that the frame kept for comparison already shows it.
    frames(1);
    const std::vector<unsigned char> frozen = frameRgba();
    frames(30);
    EXPECT_EQ(block->getPosition(), blockAtPause);
    EXPECT_EQ(logo->getPosition(), logoAtPause);
    EXPECT_EQ(frameRgba(), frozen);

    tail->resume();
    frames(10);
    EXPECT_GT(block->getPosition().y, blockAtPause.y);
    EXPECT_GT(logo->getPosition().y, logoAtPause.y);
    // With the 30 frames before the pause and the 10 after it, these 65 make 105 frames of
    // scrolling, more than the 90 needed. The 31 paused frames do not count.
    frames(kFramesFor3s - 30);
    EXPECT_EQ(logo->getPosition(), Vec2(480, 342 + kLogoHeight / 2));
    EXPECT_EQ(block->getNumberOfRunningActions(), 0u);
    tail->stopPlay();
}

TEST_F(TailNodeTest, StartingAgainAddsNothingAndStopRemovesEverything) {
    auto tail = makeTail("小猫", logoPath, {});
    ASSERT_NE(tail, nullptr);
    tail->setWillPlay(true);
    tail->startPlay();
    tail->startPlay();
    // Mask, block and logo, once each although startPlay ran twice.
    EXPECT_EQ(textLayer()->getChildrenCount(), 3u);
    EXPECT_EQ(log.count("DEBUG play tail"), 1u);
    // This centre anchor is what the half-width x in expectBlockLayout relies on.
    EXPECT_TRUE(log.contains("DEBUG title label anchor:0.500000 0.500000"));

    tail->stopPlay();
    // The function name is on every line logged from it, so match the level too.
    EXPECT_TRUE(log.contains("DEBUG stopPlay\n"));
    EXPECT_EQ(textLayer()->getChildrenCount(), 0u);
    EXPECT_EQ(tail->getContainer(), nullptr);
    EXPECT_EQ(tail->getMask(), nullptr);
    EXPECT_EQ(tail->getSprite(), nullptr);
    EXPECT_FALSE(tail->isPlaying());
    EXPECT_FALSE(tail->isWillPlay());
    frames(1);
    // The pixel is back at grey 200, so the mask has gone from the picture as well as from the
    // layer.
    EXPECT_TRUE(isBackground(framePixel(900, 500)));

    // Started again (a seek backwards), it scrolls from the start once more.
    tail->startPlay();
    EXPECT_EQ(tail->getContainer()->getPosition(), Vec2(152, 270));
    tail->stopPlay();
}

}  // namespace
}  // namespace itemstest
