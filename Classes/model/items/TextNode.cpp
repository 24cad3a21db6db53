/*
 * Lays out a text item in one of three forms, chosen by m_nKind: a boxed summary, a voice-over at
 * the bottom, or a centred title card. Each form breaks the source into m_lines, builds the lines
 * as children of an empty container label, and adds that container to the stage layer. Offsets
 * inside a container start at 0 and go negative downward, and the final offset tells the title and
 * voice-over forms where to place the block. m_container marks the item as shown, while m_box
 * exists just for the summary.
 */
#include "TextNode.h"

#include <algorithm>

#include "ItemBinding.h"
#include "LayoutScale.h"
#include "common/TavoLog.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/text/Label.h"
#include "model/SplitString.h"

namespace {

const char* const kFontName = "Helvetica";
const engine::Color4B kTextColor(83, 36, 34, 255);
const engine::Color4B kHaloColor(255, 255, 255, 255);
const engine::Color4B kHighlightColor(255, 198, 0, 255);
const engine::Color4B kSummaryLineColor(255, 255, 255, 255);

// The per-line limits are counts of characters, not bytes or pixels, and are not scaled with the
// stage.
constexpr int kTitleCharsPerLine = 28;
constexpr int kSummaryCharsPerLine = 13;
constexpr int kVoiceOverCharsPerLine = 24;

constexpr int kTitleOutline = 6;
constexpr int kTitleLineOutline = 4;
constexpr int kVoiceOverOutline = 6;

// Summary box: its bottom-left corner, size limits and the room around the text
// (at a 540-high stage; LayoutScale scales them with the stage).
constexpr float kBoxX = 60;
constexpr float kBoxY = 40;
constexpr int kBoxMinWidth = 300;
constexpr int kBoxMaxWidth = 480;
constexpr int kBoxMinHeight = 122;
constexpr int kBoxWidthPadding = 66;
constexpr int kBoxHeightPadding = 48;
constexpr float kBoxTextIndent = 34;
constexpr float kBoxLineWidth = 3.0f;
constexpr int kLineGap = 10;
constexpr int kTitleGap = 20;
// The title card's block: what its offset gains at the end, and its raise above the middle.
constexpr int kTitleBlockEnd = 50;
constexpr int kTitleBlockRaise = 20;
// The raise that centres two and three lines in the box.
constexpr int kTwoLineRaise = 16;
constexpr int kThreeLineRaise = 36;
// The fill's alpha is 102 of 255: 40 % black.
constexpr float kBoxFillAlpha = 102.0f / 255.0f;

engine::TextHAlignment horizontalAlignment(int alignment) {
    switch (alignment) {
        case 0: return engine::TextHAlignment::LEFT;
        case 2: return engine::TextHAlignment::RIGHT;
        default: return engine::TextHAlignment::CENTER;
    }
}

// Takes a font size already scaled to the stage, unlike addHaloLine, which scales its own.
engine::Label* makeLabel(const std::string& text, int fontSize, int alignment) {
    return engine::Label::createWithSystemFont(text, kFontName, static_cast<float>(fontSize), engine::Size(),
                                               horizontalAlignment(alignment), engine::TextVAlignment::CENTER);
}

NodeBinding textBinding() {
    return itemBinding<TextNode>([](TextNode& item, const NodeParams& params) {
        item.setParams(params.posX, params.posY, params.alignType, params.textKind, params.title);
    });
}

// Both kinds share one binding, because the form drawn depends on the document's textKind and not
// on the node kind registered here.
const NodeKindRegistration kTextRegistration(NodeKind::Text, textBinding());
const NodeKindRegistration kTitleCardRegistration(NodeKind::TitleCard, textBinding());

}  // namespace

TextNode::TextNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                   const std::string& source)
    : GraphNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

TextNode::~TextNode() { LOGD("destruct TextNode :%s", m_strSource.c_str()); }

void TextNode::setParams(int x, int y, int alignment, int kind, const std::string& title) {
    m_fPosX = static_cast<float>(x);
    m_fPosY = static_cast<float>(y);
    m_nAlignment = alignment;
    m_nKind = kind;
    m_strTitle = title;
}

void TextNode::startPlay() {
    // The container is the guard, not m_bPlaying: a kind that draws nothing leaves it null, so
    // another start goes through the switch again.
    if (m_container) return;
    LOGD("add text:%s", m_strSource.c_str());
    switch (m_nKind) {
        case TEXT_SUMMARY: playSummary(); break;
        case TEXT_VOICE_OVER: playVoiceOver(); break;
        case TEXT_TITLE_CARD: playTitle(); break;
        default: break;
    }
    // Asked for after the switch, when the text is already on the layer, so that the shot can
    // include it.
    stageViewShot(0);
    m_bPlaying = true;
}

// A kind that showed nothing has no container, but its stop still returns it to
// idle: a playing flag left up would have the core post a stop on every step.
void TextNode::stopPlay() {
    // The lines belong to the container as children and go with it, so removing this one node
    // clears the text. Both pointers are nulled because the layer held the nodes.
    if (m_container) {
        LOGD("remove text:%s", m_strSource.c_str());
        m_container->removeFromParent();
        m_container = nullptr;
        m_lines.clear();
    }
    if (m_box) {
        LOGD("before remove draw node");
        m_box->clear();
        m_box->removeFromParent();
        LOGD("after remove draw node");
        m_box = nullptr;
    }
    m_bPlaying = false;
    m_bWillPlay = false;
}

// Counts the bytes that begin a UTF-8 character, skipping continuation bytes, whose top two bits
// are 10. The bytes 61 C3 A9 give 2: one for the letter a, one for the two-byte é.
size_t TextNode::characterCount(const std::string& utf8) {
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Fills m_lines anew from the source, bounded first in characters and then in lines. Each form
// calls it before its layout, which reads m_lines.
void TextNode::breakLines(int maxChars) {
    m_lines.clear();
    SplitString splitter(0);
    std::string text = m_strSource;
    if (characterCount(text) > kMaxCharacters) {
        LOGW("text %d: %zu characters, more than the %zu a text item lays out; the rest is left out", m_nId,
             characterCount(text), kMaxCharacters);
        // Cut before the first byte of the character after the last one kept.
        size_t characters = 0;
        size_t cut = 0;
        // The second condition carries the cut past the continuation bytes of the last kept
        // character, so it is never split. With a limit of 2, the bytes 61 C3 A9 62 would be cut
        // at 3, keeping the whole é.
        while (cut < text.size() && (characters < kMaxCharacters || (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)) {
            if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) ++characters;
            ++cut;
        }
        text.resize(cut);
    }
    splitter.serailStringByLfAndSize(text, m_lines, maxChars);
    cutLines(kMaxLines);
}

// Also called by the summary once it knows how many lines fit, so that m_lines matches what is
// drawn.
void TextNode::cutLines(size_t kept) {
    if (m_lines.size() <= kept) return;
    LOGW("text %d: %zu lines, the stage shows %zu; the rest is cut", m_nId, m_lines.size(), kept);
    m_lines.resize(kept);
}

// An empty label serves as the parent, so a whole block can be placed, shown and removed as one
// node.
engine::Label* TextNode::newContainer(int alignment) const {
    return makeLabel("", LayoutScale(m_stageLayer)(m_nLineFontSize), alignment);
}

// Draws a line twice at the same spot, a white outlined copy behind and the coloured text in
// front, and returns the front copy's height without the outline. The sizes come in design units
// and are scaled here, so callers must not scale them first; y is in stage pixels.
float TextNode::addHaloLine(engine::Label* container, const std::string& text, int y, int fontSize, int outlineWidth,
                            bool bold) const {
    const LayoutScale scale(m_stageLayer);
    fontSize = scale(fontSize);
    outlineWidth = scale(outlineWidth);
    engine::Label* halo = makeLabel(text, fontSize, m_nAlignment);
    halo->setTextColor(kHaloColor);
    halo->enableOutline(kHaloColor, outlineWidth);
    halo->setPosition(0, static_cast<float>(y));
    container->addChild(halo, 0);

    engine::Label* front = makeLabel(text, fontSize, m_nAlignment);
    front->setTextColor(kTextColor);
    if (bold) front->enableBold();
    front->setPosition(0, static_cast<float>(y));
    // All front copies share level 1 and all halos level 0, so a wide outline cannot cover the
    // text of a neighbouring line.
    container->addChild(front, 1);
    return front->getContentSize().height;
}

void TextNode::playTitle() {
    breakLines(kTitleCharsPerLine);
    int y = 0;
    m_container = titleLayout(y);
    const engine::Vec2& anchor = m_container->getAnchorPoint();
    LOGD("title label anchor:%f %f", anchor.x, anchor.y);
    const engine::Size& layerSize = m_stageLayer->getContentSize();
    const auto raise = static_cast<float>(LayoutScale(m_stageLayer)(kTitleBlockRaise));
    m_container->setPosition(layerSize.width / 2, (layerSize.height - static_cast<float>(y) + raise) / 2);
    m_stageLayer->addChild(m_container);
    LOGD("play title Id：%d", m_nId);
}

engine::Label* TextNode::titleLayout(int& y) {
    const LayoutScale scale(m_stageLayer);
    engine::Label* container = newContainer(m_nAlignment);
    // Without a title the lines begin at offset 0, with no gap kept for it.
    if (!m_strTitle.empty()) {
        const float height = addHaloLine(container, m_strTitle, y, m_nTitleFontSize, kTitleOutline, true);
        LOGD("add title:%s", m_strTitle.c_str());
        y = static_cast<int>(static_cast<float>(y) - (height + static_cast<float>(scale(kTitleGap))));
    }
    for (const std::string& line : m_lines) {
        LOGD("str:%s", line.c_str());
        const float height = addHaloLine(container, line, y, m_nLineFontSize, kTitleLineOutline, false);
        y = static_cast<int>(static_cast<float>(y) - (height + static_cast<float>(scale(kLineGap))));
    }
    // Moves the reported offset back up by 50 design pixels after the lines are placed, which
    // changes the caller's centring but not the spacing within the block.
    y += scale(kTitleBlockEnd);
    return container;
}

void TextNode::playVoiceOver() {
    breakLines(kVoiceOverCharsPerLine);
    int y = 0;
    m_container = voiceOverLayout(y);
    // The block's lowest line stands on the bottom edge.
    m_container->setPosition(m_stageLayer->getContentSize().width / 2, static_cast<float>(1 - y));
    m_stageLayer->addChild(m_container);
}

engine::Label* TextNode::voiceOverLayout(int& y) {
    engine::Label* container = newContainer(m_nAlignment);
    for (const std::string& line : m_lines) {
        LOGD("str:%s", line.c_str());
        const float height = addHaloLine(container, line, y, m_nLineFontSize, kVoiceOverOutline, false);
        const auto gap = static_cast<float>(LayoutScale(m_stageLayer)(kLineGap));
        y = static_cast<int>(static_cast<float>(y) - (height + gap));
    }
    return container;
}

void TextNode::playSummary() {
    breakLines(kSummaryCharsPerLine);
    m_container = summaryLayout();
    // The container is added here and the box inside summaryLayout, so reversing these two steps
    // would put the translucent fill over the text.
    m_stageLayer->addChild(m_container);  // after the box, so the text lies over it
}

// Works in two passes: the lines are measured and placed in the container first, then the box is
// sized from the widest line and the total height. It adds the box to the stage itself but leaves
// adding the container to the caller.
engine::Label* TextNode::summaryLayout() {
    constexpr int kLeft = 0;
    const LayoutScale scale(m_stageLayer);
    const int fontSize = scale(m_nLineFontSize), lineGap = scale(kLineGap);
    // The bottom is rounded to a whole pixel once and used for the height limit, the box and the
    // text, so the three agree.
    const int boxY = scale(static_cast<int>(kBoxY)), heightPadding = scale(kBoxHeightPadding);
    // The box grows upward from its fixed bottom and never leaves the stage.
    const int tallestBox = static_cast<int>(m_stageLayer->getContentSize().height) - boxY;
    engine::Label* container = newContainer(kLeft);
    int y = 0;
    float widest = 0, firstHeight = 0;
    // The first line drawn is highlighted as a heading unless the source opens with a line feed.
    // The empty test comes first to guard the index.
    bool highlight = m_strSource.empty() || m_strSource[0] != '\n';
    size_t shown = 0;
    for (const std::string& line : m_lines) {
        engine::Label* label = makeLabel(line, fontSize, kLeft);
        const engine::Size size = label->getContentSize();
        const int nextY = static_cast<int>(static_cast<float>(y) - (size.height + static_cast<float>(lineGap)));
        if (shown > 0 && -nextY + heightPadding > tallestBox) break;
        LOGD("str:%s", line.c_str());
        if (highlight) {
            label->setTextColor(kHighlightColor);
            widest = size.width;
            highlight = false;
        } else {
            label->setTextColor(kSummaryLineColor);
            widest = std::max(widest, size.width);
        }
        if (shown == 0) firstHeight = size.height;
        label->setPosition(size.width / 2, static_cast<float>(y));
        container->addChild(label, 1);
        y = nextY;
        ++shown;
    }
    // Must come before the line counts are tested below, since the text's raise depends on the
    // lines drawn and not on those first broken.
    cutLines(shown);

    // This includes the gap after the last line, which the centring of long blocks takes off
    // again.
    const int totalHeight = -y;
    // At 540, a widest line of 200 gives 266 and is raised to 300, one of 350 gives 416, and one
    // of 450 gives 516 and is held to 480.
    int width = std::max(static_cast<int>(widest) + scale(kBoxWidthPadding), scale(kBoxMinWidth));
    if (width > scale(kBoxMaxWidth)) {
        width = scale(kBoxMaxWidth);
        LOGE("lableSize width too big");
    }
    const int height = std::max(totalHeight + heightPadding, scale(kBoxMinHeight));

    const float boxX = scale(kBoxX), bottom = static_cast<float>(boxY);
    m_box = engine::DrawNode::create(scale(kBoxLineWidth));
    const float top = bottom + static_cast<float>(height);
    // A highlight-coloured bar along the box's left edge, as tall as the fill.
    m_box->drawLine(engine::Vec2(boxX, bottom), engine::Vec2(boxX, top), engine::Color4F(kHighlightColor));
    m_box->drawSolidRect(engine::Vec2(boxX, bottom), engine::Vec2(boxX + static_cast<float>(width), top),
                         engine::Color4F(0, 0, 0, kBoxFillAlpha));
    m_stageLayer->addChild(m_box);
    LOGD("rect beginY:%f endY:%f", bottom, top);

    // One line stands at the box's middle, two and three a little above it; a longer
    // block is centred: its first line's top and its last line's bottom are as far
    // from the box's top and bottom.
    int textY = height / 2 + boxY;
    if (m_lines.size() == 2) textY += scale(kTwoLineRaise);
    if (m_lines.size() == 3) textY += scale(kThreeLineRaise);
    if (m_lines.size() > 3) textY += (totalHeight - lineGap - static_cast<int>(firstHeight)) / 2;
    container->setPosition(boxX + scale(kBoxTextIndent), static_cast<float>(textY));
    LOGI("lable x:%f y:%f", static_cast<float>(width / 2) + boxX, static_cast<float>(textY));
    return container;
}
