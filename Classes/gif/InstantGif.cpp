/*
 * Plays a GIF by keeping its movie loaded and compositing frames as play time passes. The
 * subclasses load the movie, initWithMovie takes it over and shows time 0, and updateGif replaces
 * the texture when appendTime reports a change. The texture key does not depend on the frame, so a
 * new frame takes the previous one's place in the cache.
 */
#include "gif/InstantGif.h"

#include <cinttypes>

#include "engine/base/RefMap.h"
#include "engine/render/TextureCache.h"
#include "gif/GifUtils.h"

uint32_t InstantGif::sPlayerIdCounter = 0;
uint32_t InstantGifData::sPlayerIdCounter = 0;

InstantGifBase::~InstantGifBase() {
    m_pMovie.reset();
    engine::TextureCache::getInstance()->removeTextureForKey(InstantGifBase::getGifFrameName(0));
}

std::string InstantGifBase::getGifFrameName(int) {
    char id[16];
    // Name a.gif and player id 7 give a.gif_instant_7; the longest id has ten digits, which fit
    // with the terminator.
    snprintf(id, sizeof id, "%" PRIu32, m_nPlayerId);
    return m_strGifName + "_instant_" + id;
}

bool InstantGifBase::initWithMovie(GifMovieBase* movie) {
    m_pMovie.reset(movie);
    if (!m_pMovie || m_pMovie->getGifCount() == 0) return false;
    // A one-frame GIF never changes.
    if (m_pMovie->getGifCount() > 1) scheduleUpdate();
    m_pMovie->setTime(0);
    return initWithTexture(createTexture(m_pMovie->bitmap(), 0, false));
}

void InstantGifBase::updateGif(uint32_t ms) {
    if (!m_pMovie || !m_pMovie->appendTime(ms)) return;
    // With useCache true this would return the previous frame's texture, stored under the same
    // key.
    setTexture(createTexture(m_pMovie->bitmap(), 0, false));
}

InstantGif* InstantGif::create(const char* path) {
    auto* player = new InstantGif();
    return engine::autoreleaseIfInitialized(player, player->init(path));
}

bool InstantGif::init(const char* path) { return init(GifUtils::openFile(path), path); }

bool InstantGif::init(FILE* file, const char* name) { return initWithMovie(loadStreamMovie(file, name)); }

InstantGifData* InstantGifData::create(const char* name) {
    auto* player = new InstantGifData();
    return engine::autoreleaseIfInitialized(player, player->init(name));
}

bool InstantGifData::init(const char* name) { return initWithMovie(loadDataMovie(name)); }
