#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gif/GifBase.h"

// A GIF player that composites on demand: one canvas and one texture per
// player, the texture replaced whenever the frame changes. The texture key is
// "<GIF name>_instant_<player id>", so players of one file never share it.
class InstantGifBase : public GifBase {
public:
    void updateGif(uint32_t ms) override;
    // The player's one key, whatever the index.
    std::string getGifFrameName(int index) override;

    uint32_t getPlayerId() const { return m_nPlayerId; }

protected:
    explicit InstantGifBase(uint32_t playerId) : m_nPlayerId(playerId) {}
    // Deletes the movie, then drops the player's texture from the texture cache.
    ~InstantGifBase() override;

    // Takes the loaded movie (null fails) and shows its frame 0.
    bool initWithMovie(GifMovieBase* movie);

    std::unique_ptr<GifMovieBase> m_pMovie;  // null until init

private:
    uint32_t m_nPlayerId;
};

// Plays a GIF read through a stdio stream on a file-system path.
class InstantGif : public InstantGifBase {
public:
    // An autoreleased player, or null when the file is unusable.
    static InstantGif* create(const char* path);

    virtual bool init(const char* path);
    // name becomes the GIF name; the stream is always closed.
    virtual bool init(FILE* file, const char* name);

protected:
    InstantGif() : InstantGifBase(nextPlayerId(&sPlayerIdCounter)) {}

    static uint32_t sPlayerIdCounter;  // ids handed out so far
};

// Plays a GIF found and read through the engine's file utilities.
class InstantGifData : public InstantGifBase {
public:
    // An autoreleased player, or null when the file is unusable.
    static InstantGifData* create(const char* name);

    // Accepts names ending in ".gif" only; the GIF name is the full path.
    virtual bool init(const char* name);

protected:
    InstantGifData() : InstantGifBase(nextPlayerId(&sPlayerIdCounter)) {}

    static uint32_t sPlayerIdCounter;  // ids handed out so far
};
