#pragma once

#include <cstdio>

#include "gif/GifMovieBase.h"

// A movie read through a stdio stream on a file-system path; the timeline's
// GIF item plays these.
class GIFMovie : public GifMovieBase {
public:
    GIFMovie() = default;
    ~GIFMovie() override = default;

    // A loaded movie owned by the caller, or null. Always closes the stream.
    static GIFMovie* create(FILE* file);

    virtual bool init(const char* path);
    // Reads the whole file; always closes the stream.
    virtual bool init(FILE* file);
};
