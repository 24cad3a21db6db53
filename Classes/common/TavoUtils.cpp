/*
 * Small helpers that turn numbers into text, read the wall clock, sleep, and widen 3-byte pixels
 * to 4 bytes, where the allocating variant checks its arguments and leaves the loop to the
 * unchecked one.
 */
#include "TavoUtils.h"

#include <sys/time.h>
#include <unistd.h>

#include <new>
#include <sstream>

std::string Int_to_String(int value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Widening before the multiplication keeps a 32-bit tv_sec from overflowing; 2 s and 5 us give
// 2000005.
long long timevalToMicros(const timeval& tv) { return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec; }

long long getCurrentTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return timevalToMicros(tv);
}

void millSleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

int rgb888_to_rgbx8888(const void* src, int width, int height, unsigned char* dst) {
    const auto* in = static_cast<const unsigned char*>(src);
    // Rows are taken as packed, with no padding between them.
    const long long pixels = static_cast<long long>(width) * height;
    for (long long i = 0; i < pixels; ++i) {
        dst[0] = in[0];
        dst[1] = in[1];
        dst[2] = in[2];
        dst[3] = in[2] ? 255 : 0;
        in += 3;
        dst += 4;
    }
    return 0;
}

unsigned char* rgb888_to_rgbx8888_buffer(const void* src, int width, int height) {
    if (!src || width <= 0 || height <= 0) return nullptr;
    auto* dst = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
    if (!dst) return nullptr;
    rgb888_to_rgbx8888(src, width, height, dst);
    return dst;
}
