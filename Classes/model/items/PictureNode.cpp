/*
 * Puts a picture on the stage layer, either straight from its file or through a blur whose result
 * is kept in the texture cache. The parser first fills in position and blur and may mark the item
 * as the closing picture; startPlay then builds the sprite, and for a marked item also requests
 * the delayed screenshot. The blur runs inside startPlay, so the first showing of a blurred file
 * costs a decode and a full blur.
 */
#include "PictureNode.h"

#include <string>
#include <vector>

#include "common/TavoLog.h"
#include "engine/render/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "ItemBinding.h"
#include "model/StackBlur.h"

namespace {

NodeBinding pictureBinding() {
    NodeBinding binding = itemBinding<PictureNode>([](PictureNode& item, const NodeParams& params) {
        item.setParams(params.posX, params.posY, params.layerLevel, -1, -1, -1, -1, params.background, params.blur);
    });
    // The cast is unchecked, so this hook must be given a node that this same binding created.
    binding.markTailBackground = [](BaseNode& node) { static_cast<PictureNode&>(node).setTailBackGroundTag(); };
    return binding;
}

const NodeKindRegistration kPictureRegistration(NodeKind::Picture, pictureBinding());

}  // namespace

PictureNode::PictureNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId,
                         int cameraId, const std::string& source)
    : GraphNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {}

PictureNode::~PictureNode() { LOGD("destruction PictureNode:%s", m_strSource.c_str()); }

void PictureNode::setParams(int x, int y, int layerLevel, int, int, int, int, int, int blur) {
    m_fPosX = static_cast<float>(x);
    m_fPosY = static_cast<float>(y);
    m_nLayerLevel = layerLevel;
    m_bBlur = blur != 0;
}

void PictureNode::setTailBackGroundTag() {
    LOGD("Tail node id:%d", m_nId);
    m_bTailBackground = true;
}

void PictureNode::startPlay() {
    // An item without a file stays idle: no sprite, and m_bPlaying is not raised.
    if (m_stageSprite || m_strSource.empty()) return;
    engine::Sprite* sprite = m_bBlur ? getBlurSprite() : engine::Sprite::create(m_strSource);
    if (!sprite) {
        LOGD("m_stageSprite is nullptr");
        return;
    }
    sprite->setAnchorPoint(engine::Vec2(0, 0));
    sprite->setPosition(m_fPosX, m_fPosY);
    m_stageLayer->addChild(sprite);
    m_stageSprite = sprite;
    m_bPlaying = true;
    // The duration is in milliseconds and the delay in seconds: a picture of 5000 ms asks for its
    // shot after 4.0 s, one of 600 ms passes -0.4.
    if (m_bTailBackground) {
        // Negative for pictures shorter than a second: the scene then shoots at once.
        stageViewShot(static_cast<float>(m_nDuration) / 1000.0f - 1.0f);
    }
    LOGD("TavoGame add pic:%s %p end", m_strSource.c_str(), static_cast<void*>(sprite));
}

void PictureNode::stopPlay() {
    if (!m_bBlur) LOGD("stop picture id:%d", m_nId);
    GraphNode::stopPlay();
}

engine::Sprite* PictureNode::getBlurSprite() {
    // The same file blurred alike gives the same pixels: a story showing it again reuses them.
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    // The suffix keeps the blurred texture apart from the plain one of the same file, and the
    // radius in it ("#blur70") keeps results of different radii apart.
    const std::string key =
        engine::FileUtils::getInstance()->fullPathForFilename(m_strSource) + "#blur" + std::to_string(kBlurRadius);
    if (engine::Texture2D* blurredBefore = cache->getTextureForKey(key))
        return engine::Sprite::createWithTexture(blurredBefore);
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    {
        // The inner block ends the decoded image's life before the blur starts, so just the RGBA
        // pixels stay in memory during the slow part.
        engine::Image decoded;
        if (!decoded.initWithImageFile(m_strSource)) {
            LOGE("initWithImageFile err.");
            return nullptr;
        }
        width = decoded.getWidth();
        height = decoded.getHeight();
        // 24-bit pictures become opaque RGBA; pictures with alpha are blurred as they are.
        pixels = decoded.toRGBA8888();
    }
    stackblur(pixels.data(), static_cast<unsigned int>(width), static_cast<unsigned int>(height), kBlurRadius,
              kBlurThreads);

    // The image is a reference-counted heap object: this function gives up its own reference below
    // whether or not a texture came out, so both outcomes must pass through the release.
    auto* blurred = new engine::Image();
    engine::Texture2D* texture = blurred->initWithRawData(pixels.data(), pixels.size(), width, height, 8, false)
                                     ? cache->addImage(blurred, key)
                                     : nullptr;
    blurred->release();
    if (!texture) return nullptr;
    LOGD("getName:%d", static_cast<int>(texture->getName()));
    return engine::Sprite::createWithTexture(texture);
}
