#pragma once

#include <string>

#include "engine/base/RefMap.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Image;

// Textures by key (a file's full path, or any name the caller picks). The cache
// holds one reference on each texture. Main (GL) thread only.
class TextureCache {
public:
    static TextureCache* getInstance();

    // Loads the file through the search paths once; later calls return the cached
    // texture. Null (and a log line) when the file is missing or not an image.
    Texture2D* addImage(const std::string& path);
    // Makes a texture of the image under key; an existing texture of that key is
    // returned unchanged (remove it first to replace it).
    Texture2D* addImage(Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();
    size_t getTextureCount() const { return m_textures.size(); }

private:
    TextureCache() = default;
    RefMap<Texture2D> m_textures;
};

}  // namespace engine
