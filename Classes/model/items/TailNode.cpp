/*
 * Runs the closing credits as two engine move actions started together, one on a container label
 * holding the text lines and one on the logo sprite. The parser sets the labels and then the
 * texts; startPlay adds the mask, the block and the logo in that order and then starts the moves.
 * The container and mask are handled here, while the logo sits in m_stageSprite and is stopped,
 * paused and resumed by the base class. Design sizes pass through LayoutScale when used, so the
 * constants stay in 540-high units.
 */
#include "TailNode.h"

#include <sys/stat.h>

#include "ItemBinding.h"
#include "LayoutScale.h"
#include "common/TavoLog.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace {

const char* const kFontName = "Helvetica";
constexpr int kTitleFontSize = 40;
constexpr int kLineFontSize = 32;
constexpr float kBlockX = 152;
constexpr float kMoveSeconds = 3.0f;
constexpr float kLogoEndBottom = 342;
constexpr float kLogoStartGap = 62;  // below the bottom edge, beyond the logo's height
// An alpha of 20 out of 255 is about 8 % black.
constexpr unsigned char kMaskOpacity = 20;

bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

const NodeKindRegistration kTailRegistration(NodeKind::Tail,
                                             itemBinding<TailNode>([](TailNode& item, const NodeParams& params) {
                                                 item.setLabels(params.labels);
                                                 item.setParams(params.playTitle, params.publisher, params.directorName,
                                                                params.scriptWriter, params.playSubtitle, params.logo,
                                                                params.castLines);
                                             }));

}  // namespace

TailNode::TailNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                   const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

void TailNode::setLabels(const StoryLabels& labels) { m_labels = labels; }

void TailNode::setParams(const std::string& title, const std::string& publisher, const std::string& directorName,
                         const std::string& scriptWriter, const std::string& subtitle, const std::string& logoPath,
                         const std::vector<std::string>& castLines) {
    m_strTitle = title;
    // The label is joined to the name once, here, so a later setLabels would not change the stored
    // lines. With an empty name the line still holds its label, so addLine does not skip it.
    m_strPublisher = m_labels.publisher + publisher;
    m_strDirector = m_labels.director + directorName;
    m_strWriter = m_labels.writer + scriptWriter;
    m_strSubtitle = subtitle;
    m_strLogoPath = logoPath;
    m_castLines = castLines;
}

// The font size comes in design units and is scaled here, whereas y must already be in stage
// pixels.
int TailNode::addLine(engine::Label* container, int y, const std::string& text, int fontSize, bool bold) {
    if (text.empty()) return 0;
    engine::Label* label =
        engine::Label::createWithSystemFont(text, kFontName, static_cast<float>(LayoutScale(m_stageLayer)(fontSize)),
                                            engine::Size(),
                                            engine::TextHAlignment::LEFT, engine::TextVAlignment::CENTER);
    label->setTextColor(engine::Color4B(255, 255, 255, 255));
    if (bold) label->enableBold();
    container->addChild(label, 0);
    const engine::Size& size = label->getContentSize();
    // The label is placed by its centre, so half its own width brings its left edge to the
    // container's x whatever the text's length.
    label->setPosition(size.width / 2, static_cast<float>(y));
    return static_cast<int>(size.height);
}

engine::Label* TailNode::TailLyout(int& y) {
    const LayoutScale scale(m_stageLayer);
    engine::Label* container =
        engine::Label::createWithSystemFont("", kFontName, static_cast<float>(scale(kTitleFontSize)), engine::Size(),
                                            engine::TextHAlignment::LEFT, engine::TextVAlignment::CENTER);
    // An empty line adds no label but keeps its gap, so the block keeps its shape.
    const int gap = scale(20), publisherGap = scale(44);
    int offset = 0;
    offset -= gap + addLine(container, offset, m_strTitle, kTitleFontSize, true);
    offset -= publisherGap + addLine(container, offset, m_strPublisher, kLineFontSize);
    offset -= gap + addLine(container, offset, m_strDirector, kLineFontSize);
    offset -= gap + addLine(container, offset, m_strWriter, kLineFontSize);
    for (const std::string& line : m_castLines) offset -= gap + addLine(container, offset, line, kLineFontSize);
    // The offset is negative, so subtracting it adds the block's height, including the gap after
    // the last line.
    y -= offset;
    return container;
}

int TailNode::addTail() {
    int y = 0;
    m_container = TailLyout(y);
    const engine::Vec2& anchor = m_container->getAnchorPoint();
    LOGD("title label anchor:%f %f", anchor.x, anchor.y);
    // The first line starts at mid-height with the rest hanging below it, since the container's
    // position is where offset 0 lies.
    m_container->setPosition(LayoutScale(m_stageLayer)(kBlockX), m_stageLayer->getContentSize().height / 2);
    m_stageLayer->addChild(m_container);
    return y;
}

void TailNode::addLogo() {
    // A missing logo is logged and skipped; m_stageSprite then stays as it was and the credits run
    // without it.
    if (!fileExists(m_strLogoPath)) {
        LOGE("Do not find logo. file %s not exit", m_strLogoPath.c_str());
        return;
    }
    engine::Sprite* logo = engine::Sprite::create(m_strLogoPath);
    if (!logo) return;
    // The position names the logo's centre. At 540, a logo 100 high starts at -162, its top edge
    // 112 below the screen.
    logo->setPosition(m_stageLayer->getContentSize().width / 2,
                      -(logo->getContentSize().height + LayoutScale(m_stageLayer)(kLogoStartGap)));
    m_stageLayer->addChild(logo);
    m_stageSprite = logo;
}

void TailNode::addMask() {
    const engine::Size& size = m_stageLayer->getContentSize();
    m_mask = engine::LayerColor::create(engine::Color4B(0, 0, 0, kMaskOpacity), size.width, size.height);
    m_stageLayer->addChild(m_mask);
}

void TailNode::startPlay() {
    if (m_bPlaying) return;
    LOGD("play tail");
    addMask();  // first, so the credits and the logo lie over it
    const int blockHeight = addTail();
    addLogo();
    const engine::Size& layerSize = m_stageLayer->getContentSize();
    const LayoutScale scale(m_stageLayer);
    if (m_container) {
        // The block's height is added so that the last line clears the top edge too: at 540, a
        // block of 300 moves from 270 to 840. A longer block covers more distance in the same 3 s
        // and so scrolls faster.
        m_container->runAction(engine::MoveTo::create(
            kMoveSeconds, engine::Vec2(scale(kBlockX), layerSize.height + static_cast<float>(blockHeight))));
    }
    if (m_stageSprite) {
        // Half the logo's height turns the wanted bottom edge into a centre: at 540, a logo 100
        // high stops at 392, with its bottom at 342.
        const float logoEndY = m_stageSprite->getContentSize().height / 2 + scale(kLogoEndBottom);
        m_stageSprite->runAction(engine::MoveTo::create(kMoveSeconds, engine::Vec2(layerSize.width / 2, logoEndY)));
    }
    m_bPlaying = true;
}

// The layer owns the container and the mask, so removal may free them; the pointers are cleared at
// once, which also lets stop run again without harm. The base call then deals with the logo.
void TailNode::stopPlay() {
    LOGD("stopPlay");
    if (m_container) {
        m_container->removeFromParent();
        m_container = nullptr;
    }
    if (m_mask) {
        m_mask->removeFromParent();
        m_mask = nullptr;
    }
    BaseNode::stopPlay();
}

void TailNode::pause() {
    // The block's move runs on the container, which the base does not know about, so it is paused
    // here. The mask has no action to pause.
    if (m_container) m_container->pause();
    BaseNode::pause();
}

void TailNode::resume() {
    if (m_container) m_container->resume();
    BaseNode::resume();
}
