#pragma once

#include <atomic>

namespace engine {

// Raised when the process is asked to stop (a program's Ctrl-C): media opens, probes, reads
// and long decodes give up instead of waiting on their source. Raising it is async-signal-safe
// (a lock-free store), so a signal handler may do it. Nothing in a library host raises it.
std::atomic<bool>& interruptFlag();
inline bool interruptRequested() { return interruptFlag().load(std::memory_order_relaxed); }

}  // namespace engine
