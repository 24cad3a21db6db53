/*
 * Plays one music file through the engine's shared audio object, so the playing state is split
 * between that channel and the item's own m_bPlaying. Stop and resume go by the item's flag, while
 * start and pause ask the channel itself.
 */
#include "BgmNode.h"

#include "common/TavoLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "ItemBinding.h"

namespace {

const NodeKindRegistration kBgmRegistration(
    NodeKind::Bgm,
    itemBinding<BgmNode>([](BgmNode& item, const NodeParams& params) { item.setParams(params.volume); }));

}  // namespace

BgmNode::BgmNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                 const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

void BgmNode::startPlay() {
    auto* audio = engine::SimpleAudioEngine::getInstance();
    // The false plays the track once, without looping.
    if (!audio->isBackgroundMusicPlaying()) audio->playBackgroundMusic(m_strSource, false);
    BaseNode::startPlay();
}

void BgmNode::stopPlay() {
    LOGD("stopPlay bgm");
    if (!m_bPlaying) return;
    engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
    BaseNode::stopPlay();
}

void BgmNode::pause() {
    auto* audio = engine::SimpleAudioEngine::getInstance();
    if (audio->isBackgroundMusicPlaying()) audio->pauseBackgroundMusic();
}

void BgmNode::resume() {
    // An item that isn't playing must not wake a paused channel.
    if (m_bPlaying) engine::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}
