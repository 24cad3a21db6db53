#pragma once

#include <cstdint>

#include "gif/FileData.h"
#include "gif/GifMovieBase.h"

namespace engine {
class Texture2D;
}

// A movie decoded from an in-memory copy of the whole file, which it holds
// until destroyed. The file is found and read through the engine's file
// utilities, so names inside the asset search paths work too.
class GIFMovieData : public GifMovieBase {
public:
    GIFMovieData() = default;
    ~GIFMovieData() override = default;

    // A loaded movie owned by the caller (not reference counted), or null.
    static GIFMovieData* create(const char* name);

    // Resolves name through the engine's search paths, reads the whole file
    // and decodes it.
    virtual bool init(const char* name);
    // Decodes a copy of size bytes of a GIF file.
    bool initWithData(const unsigned char* bytes, int32_t size);

    // An autoreleased texture of the frame shown at index / count of the
    // duration (index clamped to 0 .. count), or null. The movie's time is
    // left as it was. Main (GL) thread only.
    engine::Texture2D* GetTexture(int index);
    // The same from a file name, through a movie that lives only for the call.
    static engine::Texture2D* StaticGetTexture(const char* name, int index);

private:
    // Composites the frame at index's share of the duration into a new texture.
    engine::Texture2D* textureAt(int index);

    FileData m_fileData;
};
