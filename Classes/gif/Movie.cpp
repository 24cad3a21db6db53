/*
 * Caches an animation's totals and its composited canvas on top of the subclass hooks. setTime
 * only selects a frame and marks the canvas stale; compositing waits until bitmap() is called.
 */
#include "gif/Movie.h"

void Movie::ensureInfo() {
    if (m_info.duration != UINT32_MAX) return;
    if (!onGetInfo(&m_info)) m_info = Info{0, 0, 0, false};
}

uint32_t Movie::duration() {
    ensureInfo();
    return m_info.duration;
}

int32_t Movie::width() {
    ensureInfo();
    return m_info.width;
}

int32_t Movie::height() {
    ensureInfo();
    return m_info.height;
}

bool Movie::isOpaque() {
    ensureInfo();
    return m_info.isOpaque;
}

bool Movie::setTime(uint32_t timeMs) {
    // A zero total must skip the modulo. With a total of 1000, 1000 stays and 1001 becomes 1.
    const uint32_t total = duration();
    // A time equal to the duration stays: it is the last instant of the last frame.
    if (timeMs > total && total != 0) timeMs %= total;
    if (timeMs == m_nCurrTime) return false;
    m_nCurrTime = timeMs;
    const bool changed = onSetTime(timeMs);
    if (changed) m_bNeedBitmap = true;
    return changed;
}

bool Movie::appendTime(uint32_t deltaMs) { return setTime(m_nCurrTime + deltaMs); }

Bitmap* Movie::bitmap() {
    if (m_nCurrTime == UINT32_MAX) setTime(0);
    if (m_bNeedBitmap) {
        // The flag stays set on failure, so the next call tries again.
        if (!onGetBitmap(&m_bitmap)) return nullptr;
        m_bNeedBitmap = false;
    }
    return &m_bitmap;
}
