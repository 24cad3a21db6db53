#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gif/GifBase.h"
#include "gif/GifSprieFrame.h"

// A GIF player that decodes every frame once at init into the engine's
// sprite-frame cache (keys "<GIF name>_<index>", shared by players of the same
// name) and then only switches sprite frames.
class CacheGifBase : public GifBase {
public:
    void updateGif(uint32_t ms) override;
    std::string getGifFrameName(int index) override;
    // The cached sprite frame of a frame, made from bitmap when missing; null on failure.
    virtual engine::SpriteFrame* getGifSpriteFrame(Bitmap* bitmap, int index);

    // Caches every frame of movie (borrowed); true when at least one was cached.
    bool initGifData(GifMovieBase* movie);
    // Caches one frame unless its index is -1 or already cached.
    void addGifSpriteFrame(GifFrame& frame);

    int32_t getTotalDuration() const { return m_nTotalDuration; }
    int32_t getPlayTime() const { return m_nPlayTime; }

protected:
    CacheGifBase() = default;
    // Drops the caches' entries of frames nothing else uses any more.
    ~CacheGifBase() override;

    // Caches movie's frames (the movie is deleted here) and shows the first one.
    bool initWithMovie(GifMovieBase* movie);

private:
    int32_t m_nTotalDuration = 0;  // ms, sum of the cached frames' durations
    int32_t m_nPlayTime = 0;       // ms
    int32_t m_nLastIndex = -1;     // last shown frame
    std::vector<std::unique_ptr<GifSprieFrame>> m_frames;  // in frame order
};

// Caches a GIF read through a stdio stream on a file-system path.
class CacheGif : public CacheGifBase {
public:
    CacheGif() = default;
    // An autoreleased player, or null when the file is unusable.
    static CacheGif* create(const char* path);

    virtual bool init(const char* path);
    // name becomes the GIF name; the stream is always closed.
    virtual bool init(FILE* file, const char* name);
};

// Caches a GIF found and read through the engine's file utilities.
class CacheGifData : public CacheGifBase {
public:
    CacheGifData() = default;
    // An autoreleased player, or null when the file is unusable.
    static CacheGifData* create(const char* name);

    // Accepts names ending in ".gif" only; the GIF name is the full path.
    virtual bool init(const char* name);
};
