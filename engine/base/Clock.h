#pragma once

#include <sys/time.h>

namespace engine {

// The engine's clock in microseconds (wall clock by default). The system hands
// its own clock in at start-up so the frame loop and the player share one time
// source, and tests can substitute it. nullptr restores the default.
using ClockSource = long long (*)();
void setClockSource(ClockSource source);
long long clockMicros();

// Seconds and microseconds as one count of microseconds (the wall clock's reading).
long long timevalToMicros(const timeval& tv);

}  // namespace engine
