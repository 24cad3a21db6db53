#pragma once

// The library's boundary: no exception reaches the host. Every exported function
// and JNI native is a function-try-block whose handler is one line,
//     int TavoSeek(long long ms) try { ... } catch (...) { return failedAtBoundary(__func__, -1); }
// which logs the exception (ERROR, with the function's name) and returns the
// function's failure value.

namespace boundary {
// Only from inside a catch handler: logs the exception being handled.
void logCurrentException(const char* function) noexcept;
}  // namespace boundary

template <typename Result>
Result failedAtBoundary(const char* function, Result failure) noexcept {
    boundary::logCurrentException(function);
    return failure;
}

inline void failedAtBoundary(const char* function) noexcept { boundary::logCurrentException(function); }
