#include "GifNode.h"

#include "common/TavoLog.h"
#include "engine/scene/Layer.h"
#include "gif/InstantGif.h"
#include "model/NodeFactory.h"

namespace {

const NodeKindRegistration kGifRegistration(
    NodeKind::Gif, NodeBinding{[](const NodeArgs& args, const NodeParams& params) -> std::shared_ptr<BaseNode> {
                                   auto node =
                                       std::make_shared<GifNode>(args.layer, args.type, args.startTime, args.duration,
                                                                 args.id, args.sceneId, args.cameraId, args.source);
                                   node->setParams(params.posX, params.posY);
                                   return node;
                               },
                               nullptr, nullptr});

}  // namespace

GifNode::GifNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                 const std::string& source)
    : GraphNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

GifNode::~GifNode() { LOGD("destruct GifNode:%s", m_strSource.c_str()); }

void GifNode::setParams(int x, int y) {
    m_fPosX = static_cast<float>(x);
    m_fPosY = static_cast<float>(y);
}

void GifNode::startPlay() {
    if (m_stageSprite) return;
    InstantGif* gif = InstantGif::create(m_strSource.c_str());
    if (!gif) {
        LOGW("InstantGif::create failed");
        return;
    }
    m_stageSprite = gif;
    calculatePlayCoordinate();
    calculateSpriteCenterPos();
    gif->setAnchorPoint(engine::Vec2(0, 0));
    gif->setPosition(m_fPosX, m_fPosY);
    m_stageLayer->addChild(gif);
    m_bPlaying = true;
}
