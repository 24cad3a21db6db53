#pragma once

#include <cstdint>

#include "gif/FileData.h"
#include "gif/GifMovieBase.h"

// A movie decoded from an in-memory copy of the whole file, which it holds
// until destroyed.
class GIFMovieData : public GifMovieBase {
public:
    GIFMovieData() = default;
    ~GIFMovieData() override = default;

    // A loaded movie owned by the caller (not reference counted), or null.
    static GIFMovieData* create(const char* name);

    // Reads the whole file `name` into memory and decodes it.
    virtual bool init(const char* name);
    // Decodes a copy of size bytes of a GIF file.
    bool initWithData(const unsigned char* bytes, int32_t size);

private:
    FileData m_fileData;
};
