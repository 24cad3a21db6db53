#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

std::string Int_to_String(int value);

// Wall-clock microseconds since the epoch (gettimeofday). Play time, pacing and
// the decoders' drop rule do not use it, as the wall clock can step: they read the
// monotonic clock in use (engine::clockMicros, engine/base/Clock.h).
long long getCurrentTime();
// Seconds and microseconds as one count of microseconds (the wall clock's reading).
long long timevalToMicros(const timeval& tv);

void millSleep(int ms);

int rgb888_to_rgbx8888(const void* src, int width, int height, unsigned char* dst);
// Caller owns the result and frees it with delete[].
unsigned char* rgb888_to_rgbx8888_buffer(const void* src, int width, int height);
