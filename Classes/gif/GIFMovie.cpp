/*
 * Feeds a GIF from a stdio stream to the shared loader. The loader reads its input twice, so init
 * remembers the start offset for the seek in between, and it closes an opened stream whatever the
 * outcome.
 */
#include "gif/GIFMovie.h"

#include "gif/GifUtils.h"

namespace {

int readStream(GifFileType* gif, GifByteType* buffer, int length) {
    if (length <= 0) return 0;
    return int(fread(buffer, 1, size_t(length), static_cast<FILE*>(gif->UserData)));
}

}  // namespace

GIFMovie* GIFMovie::create(FILE* file) {
    GIFMovie* movie = new GIFMovie;
    if (movie->init(file)) return movie;
    delete movie;
    return nullptr;
}

bool GIFMovie::init(const char* path) { return init(GifUtils::openFile(path)); }

bool GIFMovie::init(FILE* file) {
    if (!file) return false;
    // The GIF library itself only looks at "GIF"; other versions are refused here.
    const long start = ftell(file);
    const bool loaded = start >= 0 && GifUtils::isGifFile(file) &&
                        load(file, readStream, [file, start] { return fseek(file, start, SEEK_SET) == 0; });
    // A successful load has every frame in memory, so the stream is no longer needed.
    GifUtils::closeFile(file);
    return loaded;
}
