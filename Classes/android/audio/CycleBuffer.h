#pragma once

#include <memory>

#include "common/DovCriSec.h"

// Fixed-size byte ring between one producer and one consumer thread. It never
// blocks and never grows: a write keeps what fits and drops the rest, a read
// delivers exactly the bytes asked for or nothing, and the consumer polls.
class CCycleBuffer {
public:
    explicit CCycleBuffer(int sizeBytes);
    virtual ~CCycleBuffer() = default;

    // Any thread. Bytes that do not fit are dropped with an ERROR line.
    void write(const unsigned char* data, int len);
    // Any thread. Returns len, or -1 (nothing consumed) when fewer than len bytes are stored.
    int read(unsigned char* dst, int len);
    void reset();
    bool isEmpty();
    bool isFull();
    // Stored byte count.
    int size();

private:
    int storedLocked() const;

    std::shared_ptr<unsigned char[]> m_pBuf;
    int m_nBufSize;  // usable capacity is one byte less, so full and empty differ
    int m_nReadPos = 0;
    int m_nWritePos = 0;
    DovUtility::CDovCriSec m_lock;  // guards both positions
};
