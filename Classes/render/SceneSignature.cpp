/*
 * Decides whether a scene must be drawn again by flattening its state into a list of 64-bit values
 * and comparing it with the previous frame's list. changed() puts the clear colour first, then
 * collect() walks the node tree depth first, parent before children. A node whose changes can't be
 * read from its state stops the walk, and the frame is then drawn. The lists are compared whole,
 * so the order and number of values pushed for a node must depend only on its type and state.
 */
#include "render/SceneSignature.h"

#include <cstring>
#include <functional>

#include "engine/base/Director.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "gif/GifBase.h"
#include "player/VideoLayer.h"

namespace {

// The scheduler key of a node's per-frame update (GIFs advance through it).
const char* const kUpdateKey = "update";

// Exact bits, so any difference counts, even 0.0 against -0.0. The upper half stays zero, which
// lets callers pack two floats into one value.
uint64_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Everything a label's bitmap is made of.
uint64_t labelKey(const engine::Label& label) {
    const engine::FontDefinition& font = label.getFontDefinition();
    std::string key = label.getString();
    // The terminators keep text and font name apart: "ab" with "c" must not give the same key as
    // "a" with "bc".
    key += '\0';
    key += font.fontName;
    key += '\0';
    // Raw bytes of fixed size need no separator.
    const auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    for (const int value : {font.fontSize, int(font.hAlignment), int(font.vAlignment), font.outlineSize, int(font.bold)})
        add(value);
    for (const float value : {font.dimensions.width, font.dimensions.height, font.maxSize.width, font.maxSize.height})
        add(value);
    for (const engine::Color4B& color : {font.fontColor, font.outlineColor})
        for (const unsigned char channel : {color.r, color.g, color.b, color.a}) add(channel);
    return std::hash<std::string>()(key);
}

}  // namespace

bool SceneSignature::collect(engine::Node* node, bool isScene, std::vector<uint64_t>& into) const {
    // The scene's own schedules are its timers and the voices' fades, which change nothing drawn.
    const bool updatesUnseen = !isScene && node->isScheduled(kUpdateKey) && !dynamic_cast<const GifBase*>(node);
    // One such node makes the whole scene count as changed, since false passes up through every
    // caller.
    if (updatesUnseen || dynamic_cast<const engine::RenderTexture*>(node)) return false;
    // The address stands for identity: an equal node at another address counts as a change.
    into.push_back(reinterpret_cast<uintptr_t>(node));
    // Visibility is at bit 0, opacity from bit 8, red, green and blue from 16, 24 and 32. The z
    // order is shifted by 40, so its low 24 bits are kept.
    into.push_back(uint64_t(node->isVisible()) | uint64_t(node->getOpacity()) << 8 |
                   uint64_t(node->getColor().r) << 16 | uint64_t(node->getColor().g) << 24 |
                   uint64_t(node->getColor().b) << 32 | uint64_t(uint32_t(node->getLocalZOrder())) << 40);
    into.push_back(bitsOf(node->getGlobalZOrder()));
    const engine::Mat4 transform = node->getNodeToParentTransform();
    for (float value : transform.m) into.push_back(bitsOf(value));
    into.push_back(bitsOf(node->getContentSize().width) << 32 | bitsOf(node->getContentSize().height));
    const auto* label = dynamic_cast<const engine::Label*>(node);
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(node)) {
        const engine::Texture2D* texture = sprite->getTexture();
        const engine::Rect& rect = sprite->getTextureRect();
        const engine::BlendFunc& blend = sprite->getBlendFunc();
        // A label's pixels are its text and font, rasterised when it is drawn (after this).
        into.push_back(label ? labelKey(*label) : texture ? texture->getContentVersion() : 0);
        into.push_back(bitsOf(rect.origin.x) << 32 | bitsOf(rect.origin.y));
        into.push_back(bitsOf(rect.size.width) << 32 | bitsOf(rect.size.height));
        // Without a texture this is false, and the texture's version above is 0.
        const bool premultiplied = texture && texture->hasPremultipliedAlpha();
        into.push_back(uint64_t(sprite->isFlippedX()) | uint64_t(sprite->isFlippedY()) << 1 |
                       uint64_t(sprite->hasCustomBlendFunc()) << 2 | uint64_t(premultiplied) << 3 |
                       uint64_t(blend.src) << 8 | uint64_t(blend.dst) << 32);
    }
    if (const auto* fill = dynamic_cast<const engine::LayerColor*>(node))
        into.push_back(uint64_t(fill->getBlendFunc().src) | uint64_t(fill->getBlendFunc().dst) << 32);
    if (const auto* video = dynamic_cast<const VideoLayer*>(node)) into.push_back(video->nextPictureStamp());
    if (const auto* shapes = dynamic_cast<const engine::DrawNode*>(node)) {
        into.push_back(shapes->getShapesVersion());
        into.push_back(bitsOf(shapes->getLineWidth()));
    }
    // The count keeps different trees apart: a root holding A, which holds B, gives counts 1, 1,
    // 0, while a root holding both A and B gives 2, 0, 0.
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
    if (!scene || !collect(scene, true, now)) {
        // With nothing remembered, the next frame is drawn as well, even if it can be collected.
        // The partly filled list is dropped.
        m_last.clear();
        return true;
    }
    // A collected list holds at least the four clear colour values, so an empty m_last can only
    // mean that no frame is remembered.
    const bool same = !m_last.empty() && now == m_last;
    // Done whatever the outcome, so the next call compares with this frame and not with the last
    // one that differed.
    m_last.swap(now);
    return !same;
}
