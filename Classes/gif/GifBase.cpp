/*
 * Holds what the GIF sprites share: turning a bitmap into a cached texture, turning engine frame
 * times into whole milliseconds, and opening movies from a stream or by name. The load helpers set
 * m_strGifName, which the default getGifFrameName returns as the texture key, so a name must be
 * loaded before textures are made.
 */
#include "gif/GifBase.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "gif/GIFMovie.h"
#include "gif/GIFMovieData.h"
#include "gif/GifUtils.h"

engine::Texture2D* GifBase::createTexture(Bitmap* bitmap, int index, bool useCache) {
    const std::string key = getGifFrameName(index);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    if (useCache) {
        // A hit is returned before the bitmap is looked at, so a cached frame can be had with a
        // null bitmap.
        if (engine::Texture2D* cached = cache->getTextureForKey(key)) return cached;
    }
    if (!bitmap || !bitmap->isValid() || index == -1) return nullptr;

    auto* image = new engine::Image();
    const size_t sizeBytes = size_t(bitmap->getPixelLenth()) * sizeof(Rgba);
    engine::Texture2D* texture = nullptr;
    if (image->initWithRawData(reinterpret_cast<const unsigned char*>(bitmap->getRGBA()), sizeBytes,
                               int(bitmap->m_width), int(bitmap->m_hight), 8, false)) {
        // The old entry goes first so that the key ends up naming the new pixels.
        cache->removeTextureForKey(key);
        texture = cache->addImage(image, key);
    }
    image->release();
    return texture;
}

std::string GifBase::getGifFrameName(int) { return m_strGifName; }

void GifBase::update(float dt) {
    // The negation also drops NaN; a negative time cannot become milliseconds.
    if (!(dt >= 0.0f && dt <= 1.0f)) return;
    const double dueMs = m_fCarryMs + double(dt) * 1000.0;
    // A float step such as 1/25 s lies just below its value; a microsecond of
    // tolerance keeps it from losing a whole millisecond to truncation.
    const double wholeMs = std::floor(dueMs + 0.001);
    // At 60 frames a second the steps are 16, 17 and 17 ms, 50 in all, with carries of about
    // 0.667, 0.333 and 0. The tolerance can leave a carry just below zero, which the next frame
    // pays back.
    m_fCarryMs = dueMs - wholeMs;
    updateGif(uint32_t(wholeMs));
}

bool GifBase::fileEndWithGif(const char* name) {
    if (!name) return false;
    const size_t length = strlen(name);
    if (length < 4) return false;
    const char* suffix = name + length - 4;
    return suffix[0] == '.' && tolower(static_cast<unsigned char>(suffix[1])) == 'g' &&
           tolower(static_cast<unsigned char>(suffix[2])) == 'i' &&
           tolower(static_cast<unsigned char>(suffix[3])) == 'f';
}

GifMovieBase* GifBase::loadStreamMovie(FILE* file, const char* name) {
    // The name is set before the check, so it stays set even when null is returned.
    m_strGifName = name ? name : "";
    if (!GifUtils::isGifFile(file)) {
        GifUtils::closeFile(file);
        return nullptr;
    }
    return GIFMovie::create(file);
}

GifMovieBase* GifBase::loadDataMovie(const char* name) {
    if (!fileEndWithGif(name)) return nullptr;
    m_strGifName = engine::FileUtils::getInstance()->fullPathForFilename(name);
    return GIFMovieData::create(m_strGifName.c_str());
}

uint32_t GifBase::nextPlayerId(uint32_t* counter) {
    ++*counter;
    // After 4294967294 the increment reaches all-ones, which becomes 0; the following id is 1.
    if (*counter == UINT32_MAX) *counter = 0;
    return *counter;
}
