/*
 * Loads each image file into a texture once and hands out the shared copy afterwards. A path is
 * resolved to its full form, which serves as the key; on a miss the file is decoded, uploaded and
 * stored.
 */
#include "engine/render/TextureCache.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"

namespace engine {

TextureCache* TextureCache::getInstance() {
    static TextureCache cache;
    return &cache;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        log("TextureCache: \"%s\" not found", path.c_str());
        return nullptr;
    }
    if (Texture2D* cached = getTextureForKey(fullPath)) return cached;
    Image* image = new Image();
    Texture2D* texture = image->initWithImageFile(fullPath) ? addImage(image, fullPath) : nullptr;
    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    // Checked before the image, so a null image still gets the texture already stored under key.
    if (Texture2D* cached = getTextureForKey(key)) return cached;
    if (!image) return nullptr;
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    // Must come before the release below: without the map's reference, that release would delete
    // the texture.
    m_textures.insert(key, texture);
    texture->release();  // the cache's reference is the only one
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    // The exact key goes first, so names picked by callers are found without a file lookup; only
    // then is key tried as a file name through the search paths.
    if (Texture2D* texture = m_textures.find(key)) return texture;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
    return fullPath.empty() ? nullptr : m_textures.find(fullPath);
}

void TextureCache::removeTextureForKey(const std::string& key) { m_textures.erase(key); }

void TextureCache::removeTexture(Texture2D* texture) {
    m_textures.eraseIf([texture](const std::string&, Texture2D* cached) { return cached == texture; });
}

void TextureCache::removeAllTextures() { m_textures.clear(); }

}  // namespace engine
