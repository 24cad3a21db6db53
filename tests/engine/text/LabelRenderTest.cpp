/*
 * Draws labels in a running engine and checks them by reading the frame's pixels back. Each test
 * builds a label, puts it on the scene and lets the engine draw, then looks for the label's colour
 * and compares where it was found with the position, alignment or size that was set. Reading has
 * to come after drawing, as the search sees only what is in the framebuffer at that moment. Rows
 * count upwards from the bottom, so a larger y is higher on the screen.
 */
#include <GLES2/gl2.h>

#include "engine/EngineFixture.h"
#include "engine/text/Label.h"

using engine::Color4B;
using engine::Label;
using engine::TextHAlignment;
using engine::TextVAlignment;

namespace {

// Where a colour covers the frame, in frame pixels from the bottom left.
struct FrameInk {
    // The edges are inclusive and stay -1 when nothing matched, so the centres mean something only
    // if count is above 0.
    int left = -1, right = -1, bottom = -1, top = -1;
    int count = 0;
    float centreX() const { return (left + right) / 2.0f; }
    float centreY() const { return (bottom + top) / 2.0f; }
};

// Reads the whole 960 by 540 frame on each call and draws nothing, so several colours can be
// looked up in the same frame. The matcher gets red, green and blue; alpha is ignored.
template <class Match>
FrameInk findInk(Match matches) {
    const int width = 960, height = 540;
    std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 4);
    // Rows then follow each other without padding, as the index calculation below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    FrameInk ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            if (!matches(p[0], p[1], p[2])) continue;
            // The first match sets all four edges; otherwise the initial -1 would win every min.
            if (ink.count++ == 0) ink.left = ink.right = x, ink.bottom = ink.top = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::min(ink.bottom, y);
            ink.top = std::max(ink.top, y);
        }
    }
    return ink;
}

// The limits leave out blended edge pixels: a red and white mix such as (255, 128, 128) counts as
// neither colour.
bool isRed(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
bool isWhite(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

class LabelRender : public EngineTest {
protected:
    void SetUp() override { startEngine(); }

    Label* redLabel(const std::string& text, float size = 32, TextHAlignment h = TextHAlignment::LEFT) {
        Label* label = Label::createWithSystemFont(text, "Helvetica", size, engine::Size(), h, TextVAlignment::CENTER);
        label->setTextColor(Color4B(255, 0, 0, 255));
        return label;
    }
    // Puts the node on the scene at (x, y), draws, and finds the red it drew.
    FrameInk showAndFindRed(engine::Node* node, float x, float y, int frameCount = 1) {
        node->setPosition(x, y);
        // The node stays on the scene, so later frames draw it again and a test can change it and
        // search once more.
        m_scene->addChild(node);
        frames(frameCount);
        return findInk(isRed);
    }
};

TEST_F(LabelRender, LabelIsDrawnCentredOnItsPosition) {
    Label* label = redLabel("HELLO");
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    FrameInk ink = showAndFindRed(label, 480, 270);
    ASSERT_GT(ink.count, 200);
    EXPECT_NEAR(ink.centreX(), 480, 3);
    EXPECT_NEAR(ink.centreY(), 270, 6);  // capitals sit above the line's centre by the descent
    EXPECT_LE(ink.right - ink.left + 1, label->getContentSize().width);
}

// The short first line of a two-line label starts, centres or ends where the alignment puts it.
TEST_F(LabelRender, LinesFollowTheHorizontalAlignment) {
    for (TextHAlignment alignment : {TextHAlignment::LEFT, TextHAlignment::CENTER, TextHAlignment::RIGHT}) {
        SCOPED_TRACE(static_cast<int>(alignment));
        Label* label = redLabel("II\nIIIIIIIIIIII", 32, alignment);
        // With the anchor in the bottom left corner the label starts at pixel (100, 100), so x in
        // the row read below is an offset within the label.
        label->setAnchorPoint(engine::Vec2(0, 0));
        label->setPosition(100, 100);
        m_scene->addChild(label);
        frames(1);
        const int width = static_cast<int>(label->getContentSize().width);
        // A row through the first line, the upper half of the label.
        const int y = static_cast<int>(100 + label->getContentSize().height * 3 / 4);
        std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
        // Rows count from the bottom, so 3/4 of the height falls into the first of the two lines.
        glReadPixels(100, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (!isRed(row[x * 4], row[x * 4 + 1], row[x * 4 + 2])) continue;
            if (first < 0) first = x;
            last = x;
        }
        ASSERT_GE(first, 0);
        // Two letters against twelve take about a sixth of the width, well below a third.
        EXPECT_LT(last - first, width / 3);  // only the short line crosses this row
        switch (alignment) {
            case TextHAlignment::LEFT: EXPECT_LE(first, 6); break;
            case TextHAlignment::CENTER: EXPECT_NEAR((first + last) / 2.0, width / 2.0, 3); break;
            case TextHAlignment::RIGHT: EXPECT_GE(last, width - 7); break;
        }
        // The next alignment draws at the same place, so this label has to go first or both would
        // be read together.
        label->removeFromParent();
    }
}

TEST_F(LabelRender, OutlineSurroundsTheTextInItsColour) {
    Label* label = redLabel("HI");
    label->enableOutline(Color4B(255, 255, 255, 255), 6);
    FrameInk red = showAndFindRed(label, 480, 270);
    FrameInk white = findInk(isWhite);
    ASSERT_GT(red.count, 100);
    // Each difference is how far the outline reaches beyond the text on one side. The tolerance of
    // 2 pixels covers the blended edges that neither matcher counts.
    EXPECT_NEAR(red.left - white.left, 6, 2);
    EXPECT_NEAR(white.right - red.right, 6, 2);
    EXPECT_NEAR(red.bottom - white.bottom, 6, 2);
    EXPECT_NEAR(white.top - red.top, 6, 2);
}

TEST_F(LabelRender, ChangingTheStringRedrawsAndResizes) {
    Label* label = redLabel("I");
    FrameInk before = showAndFindRed(label, 480, 270);
    float widthBefore = label->getContentSize().width;
    label->setString("IIIIIIII");
    EXPECT_GT(label->getContentSize().width, widthBefore * 3);  // known before drawing
    frames(1);
    FrameInk after = findInk(isRed);
    // Eight letters in place of one give clearly more than five times the ink, and the unchanged
    // centre shows that the label grew to both sides of its position.
    EXPECT_GT(after.count, before.count * 5);
    EXPECT_NEAR(after.centreX(), 480, 3);
}

// The text items use empty labels as containers of their line labels.
TEST_F(LabelRender, EmptyLabelHasNoSizeAndCarriesItsChildren) {
    Label* container = Label::createWithSystemFont("", "Helvetica", 32);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getContentSize(), engine::Size(0, 0));
    Label* line = redLabel("导演：张三");
    // The container has no size, so its child is placed relative to (300, 200) itself: the line's
    // centre is expected at 200 - 40 = 160.
    line->setPosition(0, -40);
    container->addChild(line);
    FrameInk ink = showAndFindRed(container, 300, 200, 2);
    ASSERT_GT(ink.count, 200);
    EXPECT_NEAR(ink.centreX(), 300, 4);
    EXPECT_NEAR(ink.centreY(), 160, 8);
}

}  // namespace
