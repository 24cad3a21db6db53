/*
 * Reads time from a replaceable source, held in an atomic so that threads can swap and read it.
 */
#include "engine/base/Clock.h"

#include <sys/time.h>

#include <atomic>

namespace engine {
namespace {

long long wallClockMicros() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return timevalToMicros(tv);
}

std::atomic<ClockSource> g_source{nullptr};

}  // namespace

long long timevalToMicros(const timeval& tv) { return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec; }

void setClockSource(ClockSource source) { g_source.store(source); }

long long clockMicros() {
    // Loaded once, so a concurrent reset to null can't slip between test and call.
    ClockSource source = g_source.load();
    return source ? source() : wallClockMicros();
}

}  // namespace engine
