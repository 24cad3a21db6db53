#pragma once

#include <cstdint>

// An owned in-memory copy of a file with a read cursor; the GIF library reads
// GIFMovieData's file through it.
class FileData {
public:
    FileData() = default;
    FileData(const unsigned char* bytes, int32_t size);
    ~FileData();
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    // Copies size bytes and rewinds; a buffer held before is released.
    void SetData(const unsigned char* bytes, int32_t size);
    // Copies up to len bytes from the cursor into dst; returns how many (0 at the end).
    int32_t ReadData(unsigned char* dst, int32_t len);
    void ReleaseData();
    // Moves the cursor back to the first byte.
    void Rewind() { m_nPosition = 0; }

    const unsigned char* bytes() const { return m_pBytes; }
    int32_t size() const { return m_nSize; }
    int32_t position() const { return m_nPosition; }

private:
    unsigned char* m_pBytes = nullptr;  // malloc-owned
    int32_t m_nSize = 0;
    int32_t m_nPosition = 0;
};
