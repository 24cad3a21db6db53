#include "render/SceneSignature.h"

#include <cstring>
#include <functional>

#include "core/StagePlayerController.h"
#include "engine/base/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace {

// The scheduler key of a node's per-frame update (GIFs advance through it).
const char* const kUpdateKey = "update";

uint64_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

bool SceneSignature::collect(engine::Node* node, bool isScene, std::vector<uint64_t>& into) const {
    // The scene's own actions are its screenshot timers, which change nothing drawn;
    // anything that moves it shows in its transform.
    if (!isScene && (node->getNumberOfRunningActions() > 0 || node->isScheduled(kUpdateKey))) return false;
    into.push_back(reinterpret_cast<uintptr_t>(node));
    into.push_back(uint64_t(node->isVisible()) | uint64_t(node->getOpacity()) << 8 |
                   uint64_t(node->getColor().r) << 16 | uint64_t(node->getColor().g) << 24 |
                   uint64_t(node->getColor().b) << 32 | uint64_t(uint32_t(node->getLocalZOrder())) << 40);
    const engine::Mat4 transform = node->getNodeToParentTransform();
    for (float value : transform.m) into.push_back(bitsOf(value));
    into.push_back(bitsOf(node->getContentSize().width) << 32 | bitsOf(node->getContentSize().height));
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(node)) {
        const engine::Rect& rect = sprite->getTextureRect();
        into.push_back(reinterpret_cast<uintptr_t>(sprite->getTexture()));
        into.push_back(bitsOf(rect.origin.x) << 32 | bitsOf(rect.origin.y));
        into.push_back(bitsOf(rect.size.width) << 32 | bitsOf(rect.size.height));
    }
    if (const auto* label = dynamic_cast<const engine::Label*>(node)) {
        into.push_back(std::hash<std::string>()(label->getString()));
    }
    into.push_back(node->getChildrenCount());
    for (engine::Node* child : node->getChildren()) {
        if (!collect(child, false, into)) return false;
    }
    return true;
}

bool SceneSignature::changed(engine::Node* scene) {
    std::vector<uint64_t> now;
    const engine::Color4F& clear = engine::Director::getInstance()->getClearColor();
    for (float value : {clear.r, clear.g, clear.b, clear.a}) now.push_back(bitsOf(value));
    // A playing clip shows a new picture on most frames.
    if (g_bVideoLayerDraw.load() || !scene || !collect(scene, true, now)) {
        m_last.clear();
        return true;
    }
    const bool same = !m_last.empty() && now == m_last;
    m_last.swap(now);
    return !same;
}
