#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/scene/Sprite.h"
#include "gif/Bitmap.h"
#include "gif/GifMovieBase.h"

// A sprite that shows one GIF and advances it from the engine's per-frame
// update. Main (GL) thread only.
class GifBase : public engine::Sprite {
public:
    // Advances the GIF by ms milliseconds of play time.
    virtual void updateGif(uint32_t ms) = 0;
    // A texture of bitmap under getGifFrameName(index) in the engine's texture
    // cache, replacing what was there; with useCache an existing entry is
    // returned as it is. Null for a missing or empty bitmap or index -1.
    virtual engine::Texture2D* createTexture(Bitmap* bitmap, int index, bool useCache);
    // The texture-cache key of a frame; here the GIF name itself.
    virtual std::string getGifFrameName(int index);

    // Advances by dt, keeping the part of a millisecond that whole-ms steps leave
    // over for the next frame, so a GIF keeps the play clock's pace at any frame
    // rate. Skips frames longer than a second so that a stall does not make it jump.
    void update(float dt) override;

    // True for names ending in ".gif" in any case.
    static bool fileEndWithGif(const char* name);

    const std::string& getGifName() const { return m_strGifName; }

protected:
    GifBase() = default;

    // The movie of a stream, named name (the stream is always closed), or
    // null when it is not a GIF. The caller owns the movie.
    GifMovieBase* loadStreamMovie(FILE* file, const char* name);
    // The movie of a ".gif" file found through the engine, named by its full
    // path, or null. The caller owns the movie.
    GifMovieBase* loadDataMovie(const char* name);

    // The next player id from a class's counter: 1, 2, ... skipping all-ones.
    static uint32_t nextPlayerId(uint32_t* counter);

    std::string m_strGifName;  // a file path

private:
    double m_fCarryMs = 0;  // time update() was given but updateGif not yet, under 1 ms
};
