#include "gif/GifUtils.h"

#include <cstring>

FILE* GifUtils::openFile(const char* path) {
    if (!path) return nullptr;
    return fopen(path, "rb");
}

bool GifUtils::isGifFile(FILE* file) {
    if (!file) return false;
    const long position = ftell(file);
    char signature[6];
    const size_t got = fread(signature, 1, sizeof signature, file);
    const bool isGif = got == sizeof signature &&
                       (memcmp(signature, "GIFVER", 6) == 0 || memcmp(signature, "GIF87a", 6) == 0 ||
                        memcmp(signature, "GIF89a", 6) == 0);
    // The GIF library reads from the same place afterwards.
    fseek(file, position, SEEK_SET);
    return isGif;
}

void GifUtils::closeFile(FILE* file) {
    if (file) fclose(file);
}
