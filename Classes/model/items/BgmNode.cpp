#include "BgmNode.h"

#include "common/TavoLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "model/NodeFactory.h"

namespace {

const NodeKindRegistration kBgmRegistration(
    NodeKind::Bgm, NodeBinding{[](const NodeArgs& args, const NodeParams& params) -> std::shared_ptr<BaseNode> {
                                   auto node =
                                       std::make_shared<BgmNode>(args.layer, args.type, args.startTime, args.duration,
                                                                 args.id, args.sceneId, args.cameraId, args.source);
                                   node->setParams(params.volume);
                                   return node;
                               },
                               nullptr, nullptr});

}  // namespace

BgmNode::BgmNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                 const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

void BgmNode::startPlay() {
    auto* audio = engine::SimpleAudioEngine::getInstance();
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
    if (m_bPlaying) engine::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}
