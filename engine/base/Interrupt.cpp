/*
 * Keeps one process-wide stop flag, false at first, in a function-local static.
 */
#include "engine/base/Interrupt.h"

namespace engine {

std::atomic<bool>& interruptFlag() {
    static std::atomic<bool> flag{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
    return flag;
}

}  // namespace engine
