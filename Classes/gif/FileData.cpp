/*
 * Keeps a malloc-owned copy of some bytes and hands them out front to back; without a buffer, size
 * and cursor are both 0, so reads return 0.
 */
#include "gif/FileData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

FileData::FileData(const unsigned char* bytes, int32_t size) { SetData(bytes, size); }

FileData::~FileData() { ReleaseData(); }

void FileData::SetData(const unsigned char* bytes, int32_t size) {
    // The old buffer goes first, so bytes must not point into it.
    ReleaseData();
    if (!bytes || size <= 0) return;
    m_pBytes = static_cast<unsigned char*>(malloc(size_t(size)));
    if (!m_pBytes) return;
    memcpy(m_pBytes, bytes, size_t(size));
    m_nSize = size;
}

int32_t FileData::ReadData(unsigned char* dst, int32_t len) {
    // With size 10 and cursor 8, a request for 5 copies 2; a negative len copies nothing.
    const int32_t n = std::min(len, m_nSize - m_nPosition);
    if (n < 1) return 0;
    memcpy(dst, m_pBytes + m_nPosition, size_t(n));
    m_nPosition += n;
    return n;
}

void FileData::ReleaseData() {
    if (!m_pBytes) return;
    free(m_pBytes);
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nPosition = 0;
}
