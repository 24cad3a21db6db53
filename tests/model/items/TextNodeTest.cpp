/*
 * Builds text items through the node factory, starts them on a real scene, and checks the label
 * tree, the log, the requested screenshots and the pixels of the rendered frame. Layout is checked
 * twice, from the node's labels and from the ink found where those labels should be drawn, so
 * expected positions are traced from font sizes and gaps. Calls made on an item change the layer
 * at once, but pixels are read only after frames() has drawn. The cases share the fixture's scene
 * and log, so loops clear the log before counting messages and stop each item before starting the
 * next. The last test runs the text suites again under a conflicting font configuration.
 */
#include <cstdlib>

#include "TextFixture.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/TextRasterizer.h"
#include "model/NodeFactory.h"
#include "model/ScenarioDataSource.h"
#include "model/items/TailNode.h"
#include "model/items/TextNode.h"
#include "support/ConflictingFonts.h"

namespace itemstest {
namespace {

using engine::Label;
using engine::Vec2;

// Ten CJK characters; each is 32 wide at 32 px, a line of them 38 high.
const std::string kTenChars = "一二三四五六七八九十";

// Joins whole copies of the string, so multi-byte UTF-8 characters stay intact. Zero or negative
// times give an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The summary box's fill: 102/255 of black over the grey background.
bool isBoxFill(const Pixel& p) { return isGrey(p, kBackgroundGrey * (255 - 102) / 255); }

// Fixture that adds an item builder and two label helpers to the shared text scene. The tests keep
// the returned shared pointer and start, pause and stop the item themselves.
class TextNodeTest : public TextItemsTest {
protected:
    // Built through the kind's construction function, as the parser builds it.
    std::shared_ptr<TextNode> makeText(NodeKind kind, int textKind, const std::string& source,
                                       const std::string& title = "", int durationMs = 3000) {
        // A kind without a construction function gives null, and so does the cast below when the
        // created item is no TextNode. The tests therefore assert on the result before using it.
        const NodeBinding binding = NodeFactory::find(kind);
        if (!binding.create) return nullptr;
        // The numbers 31, 4 and 6 come back in the expected screenshot name 4_6_31.png, and 31
        // also in the warning about cut lines. Changing them here breaks those expectations.
        const NodeArgs args{textLayer(), NODE_TYPE_TEXT, 0, durationMs, 31, 4, 6, source};
        NodeParams params;
        params.textKind = textKind;
        params.title = title;
        return std::dynamic_pointer_cast<TextNode>(binding.create(args, params));
    }

    // Front labels are the ones of order 1, drawn after the halos of order 0.
    static std::vector<Label*> frontLabels(engine::Node* container) {
        // Keeps the order in which labelsOf lists the labels, so for a title card index 0 is the
        // title and index i is line i - 1.
        std::vector<Label*> fronts;
        for (Label* label : labelsOf(container))
            if (label->getLocalZOrder() == 1) fronts.push_back(label);
        return fronts;
    }

    // Ink of a colour inside a label's rectangle on the frame.
    static Ink inkOfLabel(const engine::Node* container, const Label* label,
                          const std::function<bool(const Pixel&)>& test) {
        // A label's position is relative to its container and marks the label's centre, while
        // inkIn takes the lower left corner. With a container at y 97 and a 38 high label at -48,
        // the centre is 49 and the rectangle starts at 30.
        const Vec2 centre = container->getPosition() + label->getPosition();
        const engine::Size& size = label->getContentSize();
        return inkIn(static_cast<int>(centre.x - size.width / 2), static_cast<int>(centre.y - size.height / 2),
                     static_cast<int>(size.width), static_cast<int>(size.height), test);
    }
};

// A card with neither title nor lines still gets a container, counts as playing and asks for its
// screenshot, although no pixel changes.
TEST_F(TextNodeTest, EmptyTitleCardStandsAtTheMiddleAndAsksForItsScreenshot) {
    auto card = makeText(NodeKind::TitleCard, TextNode::TEXT_TITLE_CARD, "");
    ASSERT_NE(card, nullptr);
    card->startPlay();
    ASSERT_NE(card->getContainer(), nullptr);
    EXPECT_EQ(card->getContainer()->getParent(), textLayer());
    EXPECT_EQ(card->getContainer()->getChildrenCount(), 0u);
    // y ends at 50: (540 - 50 + 20) / 2.
    EXPECT_EQ(card->getContainer()->getPosition(), Vec2(480, 255));
    EXPECT_TRUE(card->isPlaying());
    frames(1);
    EXPECT_EQ(inkInFrame([](const Pixel& p) { return !isBackground(p); }).count, 0);

    // The request is made by startPlay itself, once per start. Its delay is 0.1 s for this 3000 ms
    // item; a 150 ms item gets 0.05 s, as AnotherKindShowsNothingButAsksForItsScreenshot checks.
    ASSERT_EQ(scene->captures().size(), 1u);
    EXPECT_EQ(scene->captures()[0].dir + scene->captures()[0].name, dir.path() + "4_6_31.png");
    EXPECT_FLOAT_EQ(scene->captures()[0].delay, 0.1f);
    EXPECT_TRUE(log.contains("DEBUG title label anchor:0.500000 0.500000"));
    EXPECT_TRUE(log.contains("DEBUG play title Id：31"));
    card->stopPlay();
}

TEST_F(TextNodeTest, TitleCardStacksTheTitleOverItsLinesInCjkAndLatin) {
    // A title card breaks a line after 28 characters of this width, so the 30 characters become
    // one line of 20 + 8 and a rest of 2. Together with the two short credits that makes four
    // lines.
    const std::string longLine = repeat(kTenChars, 3);  // 30 characters: 28 and 2
    auto card = makeText(NodeKind::TitleCard, TextNode::TEXT_TITLE_CARD, "导演：张三\n编剧：Lee Smith\n" + longLine,
                         "小猫 Kitty");
    ASSERT_NE(card, nullptr);
    card->startPlay();
    const std::vector<std::string> expectedLines = {"导演：张三", "编剧：Lee Smith",
                                                    repeat(kTenChars, 2) + "一二三四五六七八", "九十"};
    EXPECT_EQ(card->getLines(), expectedLines);

    Label* container = card->getContainer();
    ASSERT_NE(container, nullptr);
    const std::vector<Label*> labels = labelsOf(container);
    // One title and four lines, each drawn by a halo label and a front label.
    ASSERT_EQ(labels.size(), 10u);
    const std::vector<Label*> fronts = frontLabels(container);
    ASSERT_EQ(fronts.size(), 5u);

    // Each halo lies behind its front label at the same place; each front label sits
    // its height plus a gap (20 under the title, 10 under a line) below the one before.
    int y = 0;
    // Walks the labels from top to bottom while y repeats the node's own running position. The
    // title moves y down by its height plus 20, and a line of height 38 moves it by 48.
    for (size_t i = 0; i < fronts.size(); ++i) {
        SCOPED_TRACE(i);
        const bool title = i == 0;
        // Works because labelsOf lists the five halos of order 0 before the five fronts of order
        // 1, both in the order of the lines.
        const Label* halo = labels[i];
        const Label* front = fronts[i];
        EXPECT_EQ(halo->getLocalZOrder(), 0);
        EXPECT_EQ(front->getString(), title ? "小猫 Kitty" : expectedLines[i - 1]);
        EXPECT_EQ(halo->getString(), front->getString());
        EXPECT_EQ(front->getPosition(), Vec2(0, static_cast<float>(y)));
        EXPECT_EQ(halo->getPosition(), front->getPosition());
        EXPECT_EQ(front->getFontDefinition().fontSize, title ? 48 : 32);
        EXPECT_EQ(front->getFontDefinition().bold, title);
        EXPECT_EQ(front->getFontDefinition().hAlignment, engine::TextHAlignment::CENTER);
        EXPECT_EQ(halo->getFontDefinition().outlineSize, title ? 6 : 4);
        EXPECT_TRUE(isWhite({halo->getTextColor().r, halo->getTextColor().g, halo->getTextColor().b, 255}));
        // The cast drops any fraction at each step, so the expected positions stay whole numbers
        // and rounding cannot build up over the lines.
        y = static_cast<int>(y - (front->getContentSize().height + (title ? 20 : 10)));
    }
    EXPECT_EQ(log.count("DEBUG add title:小猫 Kitty"), 1u);
    // The line feed at the end ties the match to the whole logged line; without it, a longer line
    // with the same beginning would be counted too.
    for (const std::string& line : expectedLines) EXPECT_EQ(log.count("DEBUG str:" + line + "\n"), 1u) << line;
    // The more lines there are, the lower y ends and the higher the container must stand to keep
    // the block centred. If y ended at -200, yEnd would be -150 and the container would stand at
    // (540 + 150 + 20) / 2 = 355.
    const int yEnd = y + 50;
    EXPECT_EQ(container->getPosition(), Vec2(480, (540.0f - yEnd + 20) / 2));

    // Every character has a glyph (fallback fonts for the CJK ones) and shows in the
    // text colour inside its label, over a white halo.
    frames(1);
    for (const Label* front : fronts) {
        SCOPED_TRACE(front->getString());
        // Lays the string out again with the label's own font definition. Glyph index 0 is a
        // font's missing-character glyph, so any zero means that no fallback font covered the
        // character.
        for (const engine::PlacedGlyph& glyph :
             engine::TextRasterizer::layout(front->getString(), front->getFontDefinition()).glyphs) {
            EXPECT_NE(glyph.glyphIndex, 0u) << "character " << glyph.codepointIndex;
        }
        const engine::Size& size = front->getContentSize();
        // Text must cover more than a twentieth of its label, which a few stray pixels cannot
        // reach. For a label of 320 x 38 that is more than 608 pixels.
        EXPECT_GT(inkOfLabel(container, front, isTextColour).count, size.width * size.height / 20);
        EXPECT_GT(inkOfLabel(container, front, isWhite).count, 0);
    }
    card->stopPlay();
}

// Checks the size of the summary box against the number of lines and the widest of them, once in
// the pixels and once in the logged numbers.
TEST_F(TextNodeTest, SummaryBoxFollowsItsLines) {
    // The widths and heights below rest on these metrics of the installed fonts.
    Label* probe = Label::createWithSystemFont(kTenChars, "Helvetica", 32);
    // Ten characters of 32 make 320. Stopping here when the fonts differ keeps a font problem from
    // looking like a wrong box size in every case below.
    ASSERT_EQ(probe->getContentSize(), engine::Size(320, 38));

    struct Case {
        const char* name;
        std::string source;
        int width, height, textY;
        bool cut;
    };
    // The expected width is 66 more than the widest line, held between 300 and 480. Two characters
    // give 2 * 32 + 66 = 130 and so 300, twelve give 450, and thirteen give 482, which is cut to
    // 480 and logged. Height is 48 per line plus 48, but at least 122: one line would give 96, two
    // give 144. The text starts at half the height above 40, raised by 16 for two lines and 36 for
    // three.
    const Case cases[] = {
        {"one short line", "一行", 300, 122, 40 + 61, false},
        {"a wider second line", "一行\n" + kTenChars + "一二", 12 * 32 + 66, 2 * 48 + 48, 72 + 40 + 16, false},
        {"thirteen characters, cut", kTenChars + "一二三", 480, 122, 101, true},
        {"three lines", "第一行\n第二行\n第三行", 300, 3 * 48 + 48, 96 + 40 + 36, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages counted below repeat from case to case, so each case needs an empty log.
        log.clear();
        auto summary = makeText(NodeKind::Text, TextNode::TEXT_SUMMARY, c.source);
        ASSERT_NE(summary, nullptr);
        summary->startPlay();
        ASSERT_NE(summary->getBox(), nullptr);
        ASSERT_NE(summary->getContainer(), nullptr);
        EXPECT_EQ(summary->getContainer()->getPosition(), Vec2(94, static_cast<float>(c.textY)));
        frames(1);

        // The fill starts at (60, 40); its right and top edges give the size.
        const Ink row = inkIn(0, 41, 960, 1, isBoxFill);
        // Edges are inclusive pixel positions, hence the - 1: a box 300 wide starting at 60 ends
        // at 359. Row 41 runs just above the bottom edge, below the text.
        EXPECT_EQ(row.right, 60 + c.width - 1);
        // Column 75 lies between the box's left edge at 60 and the text's start at 94, so no glyph
        // interrupts the fill. A count equal to the height then proves the column unbroken.
        const Ink column = inkIn(75, 0, 1, 540, isBoxFill);
        EXPECT_EQ(column.bottom, 40);
        EXPECT_EQ(column.top, 40 + c.height - 1);
        EXPECT_EQ(column.count, c.height);
        // The gold line runs up the box's left edge, drawn first: the fill covers its
        // inner half.
        EXPECT_TRUE(isGold(framePixel(59, 40 + c.height / 2)));
        // The fill lets 153/255 of what lies beneath shine through, so the gold's 255 and 198
        // darken to 153 and 118. Had the line been drawn after the fill, this pixel would show the
        // full gold.
        const Pixel under = framePixel(60, 40 + c.height / 2);
        EXPECT_NEAR(under[0], 255 * 153 / 255, 3);
        EXPECT_NEAR(under[1], 198 * 153 / 255, 3);
        EXPECT_LE(under[2], 3);
        EXPECT_TRUE(isBackground(framePixel(56, 40 + c.height / 2)));

        EXPECT_EQ(log.count("ERROR lableSize width too big"), c.cut ? 1u : 0u);
        EXPECT_TRUE(log.contains("DEBUG rect beginY:40.000000 endY:" + std::to_string(40 + c.height) + ".000000"));
        // The logged x is the middle of the box: a width of 450 gives 225 + 60 = 285. Appending
        // .000000 matches the way whole floats are printed.
        EXPECT_TRUE(log.contains("INFO lable x:" + std::to_string(c.width / 2 + 60) +
                                 ".000000 y:" + std::to_string(c.textY) + ".000000"));

        summary->stopPlay();
        // Stopping takes the box off the layer, but the pixels change only with the next frame.
        frames(1);
        EXPECT_EQ(inkInFrame(isBoxFill).count, 0);
    }
}

TEST_F(TextNodeTest, SummaryBoxHoldsEveryLineItShows) {
    // Thirteen characters are the width that already reaches the 480 limit, so these boxes are as
    // wide as they get and only the number of lines varies.
    const std::string widest = kTenChars + "一二三";
    struct Case {
        std::string name;
        std::string source;
        size_t lines;
    };
    std::vector<Case> cases;
    // Builds sources of one to eight lines: n = 3 joins three copies with two line feeds.
    for (int n = 1; n <= 8; ++n) {
        std::string source = widest;
        for (int i = 1; i < n; ++i) source += "\n" + widest;
        cases.push_back({std::to_string(n) + " chinese lines", source, static_cast<size_t>(n)});
    }
    // This source holds no line feed, so its nine lines come from wrapping alone. Nine is also the
    // most a text may show, which makes it the fullest box without a cut.
    cases.push_back({"english sentences",
                     "One spring morning, the rabbit leaves its burrow, crosses the meadow and finds a field of "
                     "carrots by the old mill.",
                     9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto summary = makeText(NodeKind::Text, TextNode::TEXT_SUMMARY, c.source);
        ASSERT_NE(summary, nullptr);
        summary->startPlay();
        EXPECT_EQ(summary->getLines().size(), c.lines);
        frames(1);
        // Measures the box from the frame instead of a formula: a column left of the text gives
        // its bottom and top, and its bottom row gives the right edge.
        const Ink box = inkIn(75, 0, 1, 540, isBoxFill);
        const Ink fill = inkIn(0, box.bottom, 960, 1, isBoxFill);
        // Everything that is not the grey picture: the box, its gold edge and the text.
        const Ink drawn = inkInFrame([](const Pixel& p) { return !isBackground(p); });
        // Only the gold edge may reach left of the fill, with its outer half in columns 57 to 59.
        // On the other sides nothing may pass the box, whose top must stay within the 540 rows of
        // the frame.
        EXPECT_GE(drawn.left, 57);
        EXPECT_LE(drawn.right, fill.right);
        EXPECT_GE(drawn.bottom, box.bottom);
        EXPECT_LE(drawn.top, box.top);
        EXPECT_LE(box.top, 539);
        // The text stands as far from the box's top as from its bottom, within a line's play.
        const Ink text = inkInFrame([](const Pixel& p) { return isWhite(p) || isGold(p); });
        if (c.lines > 3) {
            EXPECT_NEAR(box.top - text.top, text.bottom - box.bottom, 12);
        }
        EXPECT_FALSE(log.contains("WARNING text 31"));
        summary->stopPlay();
    }
}

TEST_F(TextNodeTest, TextBeyondTheStageIsCutWithAWarning) {
    // Twelve numbered lines, so the last line kept tells where the cut fell: it reads 9.
    std::string source = "1";
    for (int i = 2; i <= 12; ++i) source += "\n" + std::to_string(i);
    // The limit is the same for the three kinds of layout, although each places its block
    // differently.
    for (int kind : {TextNode::TEXT_SUMMARY, TextNode::TEXT_TITLE_CARD, TextNode::TEXT_VOICE_OVER}) {
        SCOPED_TRACE(kind);
        // The three passes log the same warning, so without this the second pass would count two.
        log.clear();
        auto text = makeText(NodeKind::Text, kind, source);
        ASSERT_NE(text, nullptr);
        text->startPlay();
        ASSERT_EQ(text->getLines().size(), static_cast<size_t>(TextNode::kMaxLines));
        EXPECT_EQ(text->getLines().back(), "9");
        EXPECT_EQ(log.count("WARNING text 31: 12 lines, the stage shows 9; the rest is cut"), 1u);
        frames(1);
        const Ink drawn = inkInFrame([](const Pixel& p) { return !isBackground(p); });
        // The cut must leave a block that fits the frame, with rows 0 to 539, and still shows
        // something.
        EXPECT_GE(drawn.bottom, 0);
        EXPECT_LE(drawn.top, 539);
        EXPECT_GT(drawn.count, 0);
        text->stopPlay();
    }
}

// A leading line feed turns off the gold first line and adds no empty label, so both cases end
// with two labels.
TEST_F(TextNodeTest, SummaryHighlightsTheFirstLineUnlessTheTextStartsWithALineFeed) {
    struct Case {
        const char* name;
        std::string source;
        bool firstLineGold;
    };
    const Case cases[] = {{"plain", "第一行\nLine two", true}, {"leading line feed", "\n第一行\nLine two", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto summary = makeText(NodeKind::Text, TextNode::TEXT_SUMMARY, c.source);
        ASSERT_NE(summary, nullptr);
        summary->startPlay();
        Label* container = summary->getContainer();
        ASSERT_NE(container, nullptr);
        const std::vector<Label*> lines = labelsOf(container);
        ASSERT_EQ(lines.size(), 2u);  // no halos in a summary
        for (const Label* line : lines) {
            // Left-aligned: every line starts at the container's x.
            EXPECT_FLOAT_EQ(line->getPosition().x, line->getContentSize().width / 2);
        }
        frames(1);
        // Comparing both colours with the flag makes the first line either gold or white, never a
        // mix. The second line is white in both cases.
        EXPECT_EQ(inkOfLabel(container, lines[0], isGold).count > 0, c.firstLineGold);
        EXPECT_EQ(inkOfLabel(container, lines[0], isWhite).count > 0, !c.firstLineGold);
        EXPECT_EQ(inkOfLabel(container, lines[1], isGold).count, 0);
        EXPECT_GT(inkOfLabel(container, lines[1], isWhite).count, 0);
        summary->stopPlay();
    }
}

TEST_F(TextNodeTest, VoiceOverStandsOnTheBottomEdge) {
    // 26 characters: a voice-over breaks after 24, where a title card takes 28, so two are left
    // for the second line.
    auto voiceOver = makeText(NodeKind::Text, TextNode::TEXT_VOICE_OVER, repeat(kTenChars, 2) + "一二三四尾声");
    ASSERT_NE(voiceOver, nullptr);
    voiceOver->startPlay();
    const std::vector<std::string> expectedLines = {repeat(kTenChars, 2) + "一二三四", "尾声"};
    EXPECT_EQ(voiceOver->getLines(), expectedLines);

    Label* container = voiceOver->getContainer();
    ASSERT_NE(container, nullptr);
    const std::vector<Label*> fronts = frontLabels(container);
    ASSERT_EQ(fronts.size(), 2u);
    EXPECT_EQ(labelsOf(container)[0]->getFontDefinition().outlineSize, 6);
    // Lines of 38 give y = -96 at the end, and the block stands at 1 + 96.
    ASSERT_EQ(fronts[0]->getContentSize().height, 38);
    EXPECT_EQ(fronts[0]->getPosition(), Vec2(0, 0));
    // The first line's height of 38 plus the gap of 10.
    EXPECT_EQ(fronts[1]->getPosition(), Vec2(0, -48));
    EXPECT_EQ(container->getPosition(), Vec2(480, 97));

    frames(1);
    const Ink text = inkInFrame(isTextColour);
    EXPECT_GT(text.count, 0);
    // The lower line's centre is at 97 - 48 = 49 and half its height is 19, so text starts at row
    // 30 at the earliest. The upper line ends at 97 + 19 = 116 at the latest.
    EXPECT_GE(text.bottom, 97 - 48 - 19);
    EXPECT_LE(text.top, 97 + 19);
    // The halo's outline reaches a few pixels further, and nothing else shows.
    const Ink all = inkInFrame([](const Pixel& p) { return !isBackground(p); });
    EXPECT_GE(all.bottom, 97 - 48 - 19 - 7);
    EXPECT_LE(all.top, 97 + 19 + 7);
    voiceOver->stopPlay();
}

TEST_F(TextNodeTest, PausingLeavesTheTextOnScreenUnchanged) {
    auto card = makeText(NodeKind::TitleCard, TextNode::TEXT_TITLE_CARD, "导演：张三", "小猫");
    ASSERT_NE(card, nullptr);
    card->startPlay();
    frames(2);
    const std::vector<unsigned char> shown = frameRgba();
    // Without this, two blank frames would also compare equal and the test would prove nothing.
    ASSERT_GT(inkInFrame(isTextColour).count, 0);
    card->pause();
    frames(5);
    EXPECT_EQ(frameRgba(), shown);
    card->resume();
    frames(2);
    EXPECT_EQ(frameRgba(), shown);
    EXPECT_TRUE(card->isPlaying());
    card->stopPlay();
}

TEST_F(TextNodeTest, AnotherKindShowsNothingButAsksForItsScreenshot) {
    // Kind 3 matches none of the layouts tested above, so the node builds no container. The 150 ms
    // duration selects the shorter screenshot delay.
    auto text = makeText(NodeKind::Text, 3, "不显示", "", 150);
    ASSERT_NE(text, nullptr);
    // Set so that the check after stopPlay can see the flag being cleared.
    text->setWillPlay(true);
    text->startPlay();
    EXPECT_EQ(text->getContainer(), nullptr);
    EXPECT_EQ(textLayer()->getChildrenCount(), 0u);
    EXPECT_TRUE(text->isPlaying());
    ASSERT_EQ(scene->captures().size(), 1u);
    EXPECT_EQ(scene->captures()[0].dir + scene->captures()[0].name, dir.path() + "4_6_31.png");
    EXPECT_FLOAT_EQ(scene->captures()[0].delay, 0.05f);  // a short item
    frames(1);
    EXPECT_EQ(inkInFrame([](const Pixel& p) { return !isBackground(p); }).count, 0);
    // Its stop still returns it to idle, so the core stops posting stops for it.
    text->stopPlay();
    EXPECT_FALSE(text->isPlaying());
    EXPECT_FALSE(text->isWillPlay());
}

TEST_F(TextNodeTest, StartWhileShowingAddsNothingAndStopRemovesEverything) {
    auto summary = makeText(NodeKind::Text, TextNode::TEXT_SUMMARY, "一行");
    ASSERT_NE(summary, nullptr);
    summary->setWillPlay(true);
    summary->startPlay();
    // The second start finds the item already playing and returns without effect: still two
    // children, one screenshot request and one log entry.
    summary->startPlay();
    EXPECT_EQ(textLayer()->getChildrenCount(), 2u);  // the box, then the text over it
    EXPECT_EQ(textLayer()->getChildren()[0], summary->getBox());
    EXPECT_EQ(textLayer()->getChildren()[1], summary->getContainer());
    EXPECT_EQ(scene->captures().size(), 1u);
    EXPECT_EQ(log.count("DEBUG add text:一行"), 1u);

    summary->stopPlay();
    EXPECT_EQ(textLayer()->getChildrenCount(), 0u);
    EXPECT_EQ(summary->getContainer(), nullptr);
    EXPECT_EQ(summary->getBox(), nullptr);
    // Stopping clears the lines, the container and the box together, so a later start begins from
    // nothing instead of adding to old labels.
    EXPECT_TRUE(summary->getLines().empty());
    EXPECT_FALSE(summary->isPlaying());
    EXPECT_FALSE(summary->isWillPlay());
    EXPECT_TRUE(log.contains("DEBUG remove text:一行"));
    EXPECT_TRUE(log.contains("DEBUG before remove draw node"));
    EXPECT_TRUE(log.contains("DEBUG after remove draw node"));
    frames(1);
    EXPECT_EQ(inkInFrame([](const Pixel& p) { return !isBackground(p); }).count, 0);

    // A later start (a seek backwards) builds it again.
    summary->startPlay();
    EXPECT_EQ(summary->getLines().size(), 1u);
    EXPECT_EQ(textLayer()->getChildrenCount(), 2u);
    summary->stopPlay();
    // The destructor's message still names the text although the stop emptied the lines, so the
    // source outlives a stop. The restart above needs that too.
    summary.reset();
    EXPECT_TRUE(log.contains("DEBUG destruct TextNode :一行"));
}

TEST_F(TextNodeTest, ADocumentBuildsItsTextsTitleCardAndCreditsOnTheTextLayer) {
    // The type 7 entry has an empty source, so the card's content comes from playTitle and
    // directorName. The document lists two entries, yet the parser also puts a TailNode at the
    // end.
    const std::string json = R"({"version":"1","design_width":960,"design_height":540,"playTitle":"小猫",
        "directorName":"张三","sprite":[
        {"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{}},
        {"type":5,"start_time":100,"duration":900,"source":"旁白","id":4,"private":{"type":2,"align_type":0}}]})";
    ScenarioDataSource source(scene->pictureLayer(), textLayer(), nullptr);
    ASSERT_EQ(source.parseJsonData("", json, false, false), 0);

    // Plain pointers are enough because the items belong to the data source, which lives until the
    // end of the test.
    std::vector<TextNode*> texts;
    for (const auto& item : source.getSpriteData())
        if (auto* text = dynamic_cast<TextNode*>(item.get())) texts.push_back(text);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_NE(dynamic_cast<TailNode*>(source.getSpriteData().back().get()), nullptr);

    // The title card shows the film title over the director's line.
    texts[0]->startPlay();
    ASSERT_NE(texts[0]->getContainer(), nullptr);
    EXPECT_EQ(frontLabels(texts[0]->getContainer())[0]->getString(), "小猫");
    EXPECT_EQ(texts[0]->getLines()[0], "导演：张三");
    texts[0]->stopPlay();
    // The document's text: a left-aligned voice-over.
    texts[1]->startPlay();
    ASSERT_NE(texts[1]->getContainer(), nullptr);
    // The entry's align_type of 0 arrives as left alignment in the label, while the container
    // stays at the middle of the stage.
    EXPECT_EQ(frontLabels(texts[1]->getContainer())[0]->getFontDefinition().hAlignment, engine::TextHAlignment::LEFT);
    EXPECT_EQ(texts[1]->getContainer()->getPosition().x, 480);
    texts[1]->stopPlay();
}


// The layouts rest on the project's fonts: a CJK font the system prefers changes none of them.
TEST(TextFonts, AConflictingSystemFontChangesNoLayout) {
    testsupport::ConflictingFonts conflict;
    // An empty path would leave no conflicting configuration to run under, and the rerun could
    // pass without testing anything.
    ASSERT_FALSE(conflict.configFile().empty());
    std::string output;
    // The filter names the layout suites and leaves TextFonts out, so the rerun does not start
    // another one. A result of 0 means that those suites passed; otherwise their output is printed
    // with the failure.
    EXPECT_EQ(testsupport::rerunWithFontConfig(conflict.configFile(), "TextNodeTest.*:TailNodeTest.*:TextFilmTest.*",
                                               output),
              0)
        << output;
}

}  // namespace
}  // namespace itemstest
