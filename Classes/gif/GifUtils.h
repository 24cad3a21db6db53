#pragma once

#include <cstddef>
#include <cstdio>

// stdio helpers for the GIF players.
class GifUtils {
public:
    // Opens a regular file for reading (never a FIFO or a device, which may never end);
    // null on failure. The caller owns the stream.
    static FILE* openFile(const char* path);
    // True when the next 6 bytes are a GIF signature; the stream position is kept.
    static bool isGifFile(FILE* file);
    // True when bytes start with "GIF87a", "GIF89a" or "GIFVER".
    static bool isGifSignature(const unsigned char* bytes, size_t size);
    static void closeFile(FILE* file);
};
