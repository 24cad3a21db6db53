/*
 * Turns a decoded movie into sprite frames and plays them by elapsed time. Loading walks the movie
 * once and takes a sprite frame for each valid bitmap, from the engine's frame cache or newly
 * made, then shows the first. From then on updateGif picks the frame from the summed durations.
 * Players with the same GIF name share cached frames, so the destructor removes a texture only
 * when its frame has no other user.
 */
#include "gif/CacheGif.h"

#include <algorithm>

#include "engine/base/RefMap.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "gif/GifUtils.h"

CacheGifBase::~CacheGifBase() {
    engine::SpriteFrameCache* frameCache = engine::SpriteFrameCache::getInstance();
    for (const std::unique_ptr<GifSprieFrame>& frame : m_frames) {
        engine::SpriteFrame* spriteFrame = frame->getSpriteFrame();
        // A frame whose texture could not be made is still listed, with a null sprite frame.
        if (!spriteFrame) continue;
        // The name may by now belong to a different frame, so the pointers are compared; only a
        // match means that one of the references is the cache's.
        const bool inCache =
            frameCache->getSpriteFrameByName(CacheGifBase::getGifFrameName(int(frame->Index()))) == spriteFrame;
        // Only this player's reference (and the cache's) left: nobody else shows the frame.
        const unsigned int references = spriteFrame->getReferenceCount();
        if (references == 1 || (references == 2 && inCache)) {
            engine::Texture2D* texture = spriteFrame->getTexture();
            engine::TextureCache::getInstance()->removeTexture(texture);
            frameCache->removeSpriteFramesFromTexture(texture);
        }
    }
    m_frames.clear();
}

// This is the key in the shared frame cache: index 3 of "a.gif" becomes "a.gif_3". The GIF name
// must therefore be set before any frame is loaded.
std::string CacheGifBase::getGifFrameName(int index) { return m_strGifName + "_" + std::to_string(index); }

engine::SpriteFrame* CacheGifBase::getGifSpriteFrame(Bitmap* bitmap, int index) {
    const std::string name = getGifFrameName(index);
    engine::SpriteFrameCache* frameCache = engine::SpriteFrameCache::getInstance();
    if (engine::SpriteFrame* cached = frameCache->getSpriteFrameByName(name)) return cached;
    engine::Texture2D* texture = createTexture(bitmap, index, true);
    if (!texture) return nullptr;
    const engine::Size size = texture->getContentSize();
    engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(texture, engine::Rect(0, 0, size.width, size.height));
    if (frame) frameCache->addSpriteFrame(frame, name);
    return frame;
}

bool CacheGifBase::initGifData(GifMovieBase* movie) {
    if (!movie) return false;
    const int count = movie->getGifCount();
    for (int i = 0; i < count; ++i) {
        GifFrame frame = movie->getGifFrameByIndex(uint32_t(i));
        if (frame.bitmap && frame.bitmap->isValid()) addGifSpriteFrame(frame);
    }
    // True guarantees a first frame, which initWithMovie then takes with front().
    return !m_frames.empty();
}

void CacheGifBase::addGifSpriteFrame(GifFrame& frame) {
    if (frame.data.index == UINT32_MAX) return;
    // A repeated index is left out altogether, so its duration does not count twice in the total.
    const bool cached = std::any_of(m_frames.begin(), m_frames.end(),
                                    [&](const auto& cachedFrame) { return cachedFrame->Index() == frame.data.index; });
    if (cached) return;
    auto spriteFrame = std::make_unique<GifSprieFrame>();
    spriteFrame->setFrameData(frame.data);
    spriteFrame->setSpriteFrame(getGifSpriteFrame(frame.bitmap, int(frame.data.index)));
    m_frames.push_back(std::move(spriteFrame));
    // Saturates rather than overflow on absurdly long files.
    m_nTotalDuration = int32_t(std::min<int64_t>(int64_t(m_nTotalDuration) + frame.data.duration, INT32_MAX));
}

bool CacheGifBase::initWithMovie(GifMovieBase* movie) {
    // Takes ownership: the movie is deleted on every way out, and a null movie just gives false.
    const std::unique_ptr<GifMovieBase> owned(movie);
    const bool initialized =
        owned && initGifData(owned.get()) && initWithSpriteFrame(m_frames.front()->getSpriteFrame());
    // A single frame never changes, so it needs no updates.
    if (initialized && m_frames.size() >= 2) scheduleUpdate();
    return initialized;
}

void CacheGifBase::updateGif(uint32_t ms) {
    // One subtraction, not a remainder: a long step lands past the end and
    // shows nothing new until the play time comes back into range.
    int64_t playTime = int64_t(m_nPlayTime) + ms;
    // With a total of 300, a play time of 290 plus a step of 20 gives 310 and wraps to 10.
    if (playTime > m_nTotalDuration) playTime -= m_nTotalDuration;
    m_nPlayTime = int32_t(std::min<int64_t>(playTime, INT32_MAX));

    int64_t endMs = 0;
    for (const std::unique_ptr<GifSprieFrame>& frame : m_frames) {
        endMs += frame->Duration();
        // A frame's end still belongs to it: with three frames of 100 ms, play time 100 shows the
        // first and 101 the second.
        if (endMs < m_nPlayTime) continue;
        const int32_t index = int32_t(frame->Index());
        if (index != m_nLastIndex) setSpriteFrame(frame->getSpriteFrame());
        m_nLastIndex = index;
        return;
    }
}

CacheGif* CacheGif::create(const char* path) {
    auto* player = new CacheGif();
    return engine::autoreleaseIfInitialized(player, player->init(path));
}

bool CacheGif::init(const char* path) { return init(GifUtils::openFile(path), path); }

bool CacheGif::init(FILE* file, const char* name) { return initWithMovie(loadStreamMovie(file, name)); }

CacheGifData* CacheGifData::create(const char* name) {
    auto* player = new CacheGifData();
    return engine::autoreleaseIfInitialized(player, player->init(name));
}

// No check is needed here for a loader that returns null, as initWithMovie handles it.
bool CacheGifData::init(const char* name) { return initWithMovie(loadDataMovie(name)); }
