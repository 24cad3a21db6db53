/*
 * Decodes a GIF from an in-memory copy of its file and turns single frames into engine textures.
 * init reads the bytes and initWithData keeps them in m_fileData, the source of both loader
 * passes. textureAt moves the movie's time to pick a frame, and GetTexture wraps it to put the old
 * time back.
 */
#include "gif/GIFMovieData.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "gif/GifUtils.h"

namespace {

int readFileData(GifFileType* gif, GifByteType* buffer, int length) {
    return static_cast<FileData*>(gif->UserData)->ReadData(buffer, length);
}

}  // namespace

GIFMovieData* GIFMovieData::create(const char* name) {
    GIFMovieData* movie = new GIFMovieData;
    if (movie->init(name)) return movie;
    delete movie;
    return nullptr;
}

bool GIFMovieData::init(const char* name) {
    if (!name) return false;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty()) return false;
    const std::vector<unsigned char> bytes = files->getDataFromFile(fullPath);
    // FileData counts in int32_t, so a larger file is refused before the cast below could change
    // its size.
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return false;
    return initWithData(bytes.data(), int32_t(bytes.size()));
}

bool GIFMovieData::initWithData(const unsigned char* bytes, int32_t size) {
    // The GIF library itself only looks at "GIF"; other versions are refused here.
    if (size < 0 || !GifUtils::isGifSignature(bytes, size_t(size))) return false;
    m_fileData.SetData(bytes, size);
    return load(&m_fileData, readFileData, [this] {
        m_fileData.Rewind();
        return true;
    });
}

engine::Texture2D* GIFMovieData::textureAt(int index) {
    const int count = getGifCount();
    // Without frames there is nothing to show (and no share of the duration).
    const uint32_t totalMs = duration();
    // With four frames of 100 ms, index 2 gives 400 / 4 * 2 = 200 ms. Frame ends are inclusive in
    // onSetTime, so that time belongs to frame 1.
    const float timeMs = count > 0 ? float(totalMs) / float(count) * float(std::clamp(index, 0, count)) : 0.0f;
    // Single precision can round past the duration (and past 32 bits).
    setTime(timeMs >= float(totalMs) ? totalMs : uint32_t(timeMs));
    const Bitmap* canvas = bitmap();
    if (!canvas || !canvas->isValid()) return nullptr;

    auto* image = new engine::Image();
    // Autoreleasing at once lets the failure returns below leave without releasing the image.
    image->autorelease();
    const size_t sizeBytes = size_t(canvas->getPixelLenth()) * sizeof(Rgba);
    if (!image->initWithRawData(reinterpret_cast<const unsigned char*>(canvas->getRGBA()), sizeBytes,
                                int(canvas->m_width), int(canvas->m_hight), 8, false)) {
        return nullptr;
    }
    auto* texture = new engine::Texture2D();
    texture->autorelease();
    return texture->initWithImage(image) ? texture : nullptr;
}

engine::Texture2D* GIFMovieData::GetTexture(int index) {
    // A movie whose time was never set shows time 0, so that is what comes back.
    const uint32_t previousTimeMs = getTime() == UINT32_MAX ? 0 : getTime();
    engine::Texture2D* texture = textureAt(index);
    setTime(previousTimeMs);
    return texture;
}

// The temporary movie is deleted on return, so its time needs no restoring; the texture is
// autoreleased and does not depend on that deletion.
engine::Texture2D* GIFMovieData::StaticGetTexture(const char* name, int index) {
    std::unique_ptr<GIFMovieData> movie(create(name));
    return movie ? movie->textureAt(index) : nullptr;
}
