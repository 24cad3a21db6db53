/*
 * Shows a numbered series of pictures as one animated sprite on the stage layer. The registration
 * hands the item's parameters to setParams, which only stores them; startPlay reads them when it
 * builds the sprite, so they must be set before it runs.
 */
#include "AnimateNode.h"

#include <algorithm>
#include <cstdio>

#include "common/FileDelete.h"
#include "common/TavoLog.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "ItemBinding.h"

namespace {

const NodeKindRegistration kAnimateRegistration(
    NodeKind::Animate, itemBinding<AnimateNode>([](AnimateNode& item, const NodeParams& params) {
        item.setParams(params.posX, params.posY, params.emojiOnly, params.scale);
    }));

}  // namespace

AnimateNode::AnimateNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId,
                         int cameraId, const std::string& source)
    : GraphNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

AnimateNode::~AnimateNode() { LOGD("destruct AnimateNode:%s", m_strSource.c_str()); }

void AnimateNode::setParams(int x, int y, int emojiOnly, float scale) {
    m_fPosX = static_cast<float>(x);
    m_fPosY = static_cast<float>(y);
    m_bEmojiOnly = emojiOnly != 0;
    m_fScale = scale;
}

void AnimateNode::startPlay() {
    // A second start does nothing while m_stageSprite is set. A missing or unloadable first
    // picture also returns early, leaving m_bPlaying untouched.
    if (m_stageSprite) return;
    const std::string firstPicture = animationFramePath(m_strSource, 0);
    if (!FileDelete::isFile(firstPicture)) return;
    engine::Sprite* sprite = engine::Sprite::create(firstPicture);
    if (!sprite) {
        LOGW("AnimateNode::create failed");
        return;
    }
    sprite->setPosition(m_fPosX, m_fPosY);
    sprite->setScale(m_fScale);
    m_stageLayer->addChild(sprite, kDrawOrder);
    m_stageSprite = sprite;

    engine::Animation* animation = engine::Animation::create();
    // Picture 0 is the sprite itself, so frames count from 1. The first gap ends the series: with
    // 1, 2 and 4 on disk, only 1 and 2 play.
    for (int number = 1; number <= kMaxFrames; ++number) {
        const std::string frame = animationFramePath(m_strSource, number);
        if (!FileDelete::isFile(frame)) break;
        animation->addSpriteFrameWithFile(frame);
    }
    animation->setDelayPerUnit(kFrameDelaySeconds);
    animation->setLoops(1);
    animation->setRestoreOriginalFrame(true);
    // Without frames there is nothing to run: 00.png stays as it is.
    if (!animation->getFrames().empty()) {
        // One repetition per millisecond of the item: in practice, until it stops.
        const auto repetitions = static_cast<unsigned int>(std::max<long long>(m_nDuration, 1));
        // A duration of 3000 gives 3000 repetitions; zero or less gives 1, which also keeps a
        // negative value from wrapping to a huge unsigned count.
        sprite->runAction(engine::Repeat::create(engine::Animate::create(animation), repetitions));
    }
    // Reached without frames too: a lone still picture counts as playing.
    m_bPlaying = true;
    if (m_bEmojiOnly) stageViewShot(0);
}

void AnimateNode::stopPlay() {
    LOGD("source:%s", m_strSource.c_str());
    GraphNode::stopPlay();
}
