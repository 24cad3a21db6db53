#include "gif/GIFMovieData.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int readFileData(GifFileType* gif, GifByteType* buffer, int length) {
    return static_cast<FileData*>(gif->UserData)->ReadData(buffer, length);
}

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

bool readWholeFile(const char* path, std::vector<unsigned char>* bytes) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path, "rb"));
    if (!file) return false;
    unsigned char chunk[64 * 1024];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes->size() + got > size_t(INT32_MAX)) return false;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    return !ferror(file.get());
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
    std::vector<unsigned char> bytes;
    if (!readWholeFile(name, &bytes)) return false;
    return initWithData(bytes.data(), int32_t(bytes.size()));
}

bool GIFMovieData::initWithData(const unsigned char* bytes, int32_t size) {
    m_fileData.SetData(bytes, size);
    return load(&m_fileData, readFileData);
}
