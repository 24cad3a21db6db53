#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Clock.h"

std::string Int_to_String(int value);

// The system's single clock: wall-clock microseconds. Every component that
// measures play time or pacing reads it through getCurrentTime().
long long getCurrentTime();

// Tests substitute the clock to step time without sleeping; nullptr restores
// the wall clock. The source must be callable from any thread. This is the
// engine's clock too (engine::setClockSource), so frame loop and player agree.
using TimeSource = long long (*)();
void setTimeSource(TimeSource source);

using engine::timevalToMicros;

void millSleep(int ms);

int rgb888_to_rgbx8888(const void* src, int width, int height, unsigned char* dst);
// Caller owns the result and frees it with delete[].
unsigned char* rgb888_to_rgbx8888_buffer(const void* src, int width, int height);
