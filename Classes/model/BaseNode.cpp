/*
 * Keeps the state that timeline items have in common and gives the default play, stop, pause and
 * seek behaviour. A derived item puts its engine node into m_stageSprite, and stopPlay takes that
 * node off the scene and clears both play flags. The screenshot directory is shared by all items
 * and guarded by its own mutex; stageViewShot reads it and does nothing while it is empty.
 */
#include "BaseNode.h"

#include <cmath>

#include "SceneServices.h"
#include "common/TavoLog.h"
#include "common/TavoUtils.h"
#include "engine/scene/Layer.h"

std::atomic<int> BaseNode::sBaseWidth{960};
std::atomic<int> BaseNode::sBaseHeight{540};
std::mutex BaseNode::sCapPathMutex;
std::string BaseNode::m_strCapPath;

void BaseNode::setCapPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(sCapPathMutex);
    m_strCapPath = path;
}

// Returns a copy made under the lock, since a reference could be read while setCapPath replaces
// the string.
std::string BaseNode::getCapPath() {
    std::lock_guard<std::mutex> lock(sCapPathMutex);
    return m_strCapPath;
}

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
    // Written only when set: sound items, which have no engine node, may be
    // stopped by the core and the main thread at once.
    if (m_stageSprite) {
        // removeFromParent may release the last reference to the node, so the pointer is cleared
        // straight after.
        m_stageSprite->removeFromParent();
        m_stageSprite = nullptr;
    }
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

void BaseNode::stageViewShot(float delay) {
    const std::string capPath = getCapPath();
    if (capPath.empty()) return;
    const std::string name =
        Int_to_String(m_nSceneId) + "_" + Int_to_String(m_nCameraId) + "_" + Int_to_String(m_nId) + ".png";
    if (!m_stageLayer) return;
    LOGD("capture picture:%s source:%s capPath%s", name.c_str(), m_strSource.c_str(), capPath.c_str());
    if (std::fabs(delay) < 0.00001f) delay = m_nDuration < 202 ? 0.05f : 0.1f;
    // The cast gives null when the layer has no parent or the parent offers no SceneServices; no
    // picture is taken then.
    if (auto* scene = dynamic_cast<SceneServices*>(m_stageLayer->getParent())) {
        scene->delayImageCapture(delay, capPath, name);
    }
}
