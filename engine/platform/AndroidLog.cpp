/*
 * Sends each log line to standard error, unless that is switched off, and then to an optional
 * hook. One mutex covers both steps and the replacing of the hook, so lines from different threads
 * don't mix.
 */
#include "AndroidLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// Never destroyed: threads nobody joins may still log while the process exits.
std::mutex& sinkMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

LogCapture& capture() {
    static auto* hook = new LogCapture();
    return *hook;
}

// Relaxed order is enough, since no other data depends on this flag.
std::atomic<bool> g_toStderr{true};

char priorityLetter(int priority) {
    switch (priority) {
        case LOG_PRIORITY_DEBUG: return 'D';
        case LOG_PRIORITY_INFO: return 'I';
        case LOG_PRIORITY_WARN: return 'W';
        case LOG_PRIORITY_ERROR: return 'E';
        default: return '?';
    }
}

}  // namespace

void androidLogWrite(int priority, const char* tag, const char* text) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (g_toStderr.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "%c/%s: %s", priorityLetter(priority), tag, text);
        const size_t n = std::char_traits<char>::length(text);
        // Ends the line when the text doesn't; the length test comes first so that empty text
        // isn't indexed at -1.
        if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    }
    // The mutex is held and not recursive, so a hook must not log or call setLogCapture() itself.
    if (capture()) capture()(priority, tag, text);
}

void setLogCapture(LogCapture hook) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    capture() = std::move(hook);
}

void setLogToStderr(bool enabled) { g_toStderr.store(enabled, std::memory_order_relaxed); }

}  // namespace engine
