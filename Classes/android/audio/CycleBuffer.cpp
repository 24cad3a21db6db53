/*
 * Stores bytes in a fixed array through a read and a write position that both wrap at its end.
 * Equal positions mean empty, and a write position one step behind the read position means full.
 * write and read first ask isFull or isEmpty, which take and release the lock themselves, and then
 * lock again for the copy. storedLocked takes no lock, so its caller must hold it.
 */
#include "android/audio/CycleBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/TavoLog.h"

using DovUtility::CDovLock;

// A failed allocation or a size below one leaves a null buffer and size 0, which write and read
// test before they copy.
CCycleBuffer::CCycleBuffer(int sizeBytes)
    : m_pBuf(sizeBytes > 0 ? new (std::nothrow) unsigned char[sizeBytes] : nullptr),
      m_nBufSize(m_pBuf ? sizeBytes : 0) {
    LOGD("m_nBufSize:%d", m_nBufSize);
}

int CCycleBuffer::storedLocked() const {
    // With size 10, read position 7 and write position 2 the data wraps: 10 - 7 + 2 = 5 bytes.
    return m_nWritePos >= m_nReadPos ? m_nWritePos - m_nReadPos : m_nBufSize - m_nReadPos + m_nWritePos;
}

void CCycleBuffer::write(const unsigned char* data, int len) {
    const bool full = isFull();
    if (len < 1 || !m_pBuf || full) {
        LOGD("len:%d %p isFull:%d", len, static_cast<void*>(m_pBuf.get()), full);
        return;
    }
    CDovLock lock(&m_lock);
    // Counted under this lock, because a reader may have moved on since isFull released its own.
    const int freeSpace = m_nBufSize - 1 - storedLocked();
    const int kept = std::min(len, freeSpace);
    const int firstPart = std::min(kept, m_nBufSize - m_nWritePos);
    std::memcpy(m_pBuf.get() + m_nWritePos, data, firstPart);
    // Length 0 when the data does not wrap.
    std::memcpy(m_pBuf.get(), data + firstPart, kept - firstPart);
    m_nWritePos = (m_nWritePos + kept) % m_nBufSize;
    if (kept < len) LOGE("drop audio len:%d", len - kept);
    LOGD("write rPos:%d wPos:%d", m_nReadPos, m_nWritePos);
}

int CCycleBuffer::read(unsigned char* dst, int len) {
    const bool empty = isEmpty();
    if (len < 1 || !m_pBuf || empty) {
        LOGW("len:%d m_pBuf:%p %d", len, static_cast<void*>(m_pBuf.get()), empty);
        return -1;
    }
    LOGI("read thread before lock");
    CDovLock lock(&m_lock);
    LOGI("read thread after lock");
    if (storedLocked() < len) return -1;
    const int firstPart = std::min(len, m_nBufSize - m_nReadPos);
    std::memcpy(dst, m_pBuf.get() + m_nReadPos, firstPart);
    std::memcpy(dst + firstPart, m_pBuf.get(), len - firstPart);
    m_nReadPos = (m_nReadPos + len) % m_nBufSize;
    LOGD("read rPos:%d wPos:%d", m_nReadPos, m_nWritePos);
    return len;
}

void CCycleBuffer::reset() {
    CDovLock lock(&m_lock);
    m_nReadPos = 0;
    m_nWritePos = 0;
}

bool CCycleBuffer::isEmpty() {
    CDovLock lock(&m_lock);
    return m_nWritePos == m_nReadPos;
}

bool CCycleBuffer::isFull() {
    CDovLock lock(&m_lock);
    return m_nBufSize > 0 && (m_nWritePos + 1) % m_nBufSize == m_nReadPos;
}

int CCycleBuffer::size() {
    CDovLock lock(&m_lock);
    return storedLocked();
}
