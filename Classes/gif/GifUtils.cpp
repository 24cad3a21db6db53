/*
 * Opens, checks and closes the stdio streams GIFs are read from; the file check peeks at six bytes
 * and leaves judging them to the signature check.
 */
#include "gif/GifUtils.h"

#include <cstring>

#include "engine/platform/FileUtils.h"

FILE* GifUtils::openFile(const char* path) {
    if (!path) return nullptr;
    return engine::FileUtils::openRegularFile(path);
}

bool GifUtils::isGifFile(FILE* file) {
    if (!file) return false;
    const long position = ftell(file);
    unsigned char signature[6];
    // With fewer than 6 bytes left, fread's short count makes isGifSignature return false before
    // it compares unset bytes.
    const bool isGif = isGifSignature(signature, fread(signature, 1, sizeof signature, file));
    // The GIF library reads from the same place afterwards.
    fseek(file, position, SEEK_SET);
    return isGif;
}

void GifUtils::closeFile(FILE* file) {
    if (file) fclose(file);
}

bool GifUtils::isGifSignature(const unsigned char* bytes, size_t size) {
    if (!bytes || size < 6) return false;
    return memcmp(bytes, "GIFVER", 6) == 0 || memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0;
}
