/*
 * Holds the play state of a timeline item and the default behaviour its subclasses build on. The
 * base creates no engine node, so pausing, resuming and stopping all accept a missing one.
 */
#include "BaseNode.h"

#include "engine/scene/Layer.h"

std::atomic<int> BaseNode::sBaseWidth{960};
std::atomic<int> BaseNode::sBaseHeight{540};
std::string BaseNode::m_strCapPath;

BaseNode::BaseNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                   const std::string& source)
    : m_nType(type),
      m_nSceneId(sceneId),
      m_nCameraId(cameraId),
      m_nStartTime(startTime),
      m_nDuration(duration),
      m_nId(id),
      m_strSource(source),
      m_stageLayer(layer) {}

BaseNode::~BaseNode() = default;

void BaseNode::startPlay() { m_bPlaying = true; }

void BaseNode::stopPlay() {
    // The layer's child list keeps the node alive, so the pointer is cleared right after the
    // removal.
    if (m_stageSprite) m_stageSprite->removeFromParent();
    m_stageSprite = nullptr;
    m_bPlaying = false;
    m_bWillPlay = false;
}

void BaseNode::resume() {
    if (m_stageSprite) m_stageSprite->resume();
}

void BaseNode::pause() {
    if (m_stageSprite) m_stageSprite->pause();
}

void BaseNode::seek(long long) {}
