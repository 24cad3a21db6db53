#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

// A number no earlier content of any texture or shape list had: stamped on every
// change, so equal stamps mean equal pixels even when an object's address is reused.
inline uint64_t nextContentVersion() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

}  // namespace engine
