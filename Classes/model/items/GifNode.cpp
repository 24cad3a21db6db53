/*
 * Creates a GIF sprite when the item starts and hangs it on the stage layer, where the inherited
 * stop, pause and resume handle it. The pointer m_stageSprite also marks the item as shown, so it
 * is set once creation has succeeded.
 */
#include "GifNode.h"

#include "common/TavoLog.h"
#include "engine/scene/Layer.h"
#include "gif/InstantGif.h"
#include "ItemBinding.h"

namespace {

const NodeKindRegistration kGifRegistration(NodeKind::Gif,
                                            itemBinding<GifNode>([](GifNode& item, const NodeParams& params) {
                                                item.setParams(params.posX, params.posY);
                                            }));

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
    // A failed load leaves m_stageSprite and m_bPlaying untouched, so a later start tries the file
    // again.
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
