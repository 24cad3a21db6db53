/*
 * Checks a sprite item's position against the design size and derives the sprite's centre from it.
 * Without a sprite the old centre stays.
 */
#include "GraphNode.h"

#include "common/TavoLog.h"
#include "engine/scene/Node.h"

engine::Vec2 GraphNode::sVisibleOrigin;

GraphNode::GraphNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId,
                     int cameraId, const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

bool GraphNode::coordinateInvalide() const {
    // Both edges count as inside: with a width of 960, x = 960 passes and -1 does not.
    const bool invalid = m_fPosX < 0 || m_fPosX > static_cast<float>(sBaseWidth.load()) || m_fPosY < 0 ||
                         m_fPosY > static_cast<float>(sBaseHeight.load());
    if (invalid) LOGI("coordinateInvalide false");
    return invalid;
}

void GraphNode::calculatePlayCoordinate() { coordinateInvalide(); }

void GraphNode::calculateSpriteCenterPos() {
    if (!m_stageSprite) {
        LOGE("type:%d id:%d has no sprite to centre", m_nType, m_nId);
        return;
    }
    const engine::Size& size = m_stageSprite->getContentSize();
    // With the origin at 0, x = 200 and a width of 100, the centre is 250.
    m_centerPos.x = sVisibleOrigin.x + size.width / 2 + m_fPosX;
    m_centerPos.y = sVisibleOrigin.y + size.height / 2 + m_fPosY;
    LOGD("type:%d center pos:%f %f", m_nType, m_centerPos.x, m_centerPos.y);
}
