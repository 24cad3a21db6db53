/*
 * Applies a stored position and scale to the scene's picture layer in one step, with no animation.
 * The parser's values wait in the item until startPlay reaches that layer through the stage
 * layer's parent.
 */
#include "CameraNode.h"

#include "common/TavoLog.h"
#include "engine/scene/Layer.h"
#include "ItemBinding.h"
#include "model/SceneServices.h"

namespace {

const NodeKindRegistration kCameraRegistration(
    NodeKind::Camera, itemBinding<CameraNode>([](CameraNode& item, const NodeParams& params) {
        item.setParams(params.moveToX, params.moveToY, params.scale);
    }));

}  // namespace

CameraNode::CameraNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId,
                       int cameraId, const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

void CameraNode::setParams(int moveToX, int moveToY, float scale) {
    m_nMoveToX = moveToX;
    m_nMoveToY = moveToY;
    m_fScale = scale;
}

void CameraNode::startPlay() {
    // A missing stage layer, a parent that is not a SceneServices and a scene without a picture
    // layer all end in the same logged return, with the view left as it was.
    auto* scene = m_stageLayer ? dynamic_cast<SceneServices*>(m_stageLayer->getParent()) : nullptr;
    engine::Layer* pictureLayer = scene ? scene->getScaleLayer() : nullptr;
    if (!pictureLayer) {
        LOGE("camera id:%d has no scene to move", m_nId);
        return;
    }
    pictureLayer->setPosition(static_cast<float>(m_nMoveToX), static_cast<float>(m_nMoveToY));
    pictureLayer->setScale(m_fScale);
}
