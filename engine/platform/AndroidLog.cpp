#include "AndroidLog.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <strings.h>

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

// Readers (logging threads) share it while they call the sink; setLogSink takes it
// exclusively, so a removed sink has returned from every call before the removal does.
struct HostSink {
    std::shared_mutex mutex;
    LogSink sink;
};

HostSink& hostSink() {
    static auto* sink = new HostSink();
    return *sink;
}

thread_local bool t_inSink = false;

// The lowest priority standard error shows; above LOG_PRIORITY_ERROR it shows nothing.
constexpr int kStderrOff = LOG_PRIORITY_ERROR + 1;

int priorityFromEnvironment() {
    const char* value = std::getenv("TAVO_LOG");
    if (!value || !*value) return kStderrOff;
    static const char* const kNames[] = {"error", "warning", "info", "debug"};
    static const int kPriorities[] = {LOG_PRIORITY_ERROR, LOG_PRIORITY_WARN, LOG_PRIORITY_INFO, LOG_PRIORITY_DEBUG};
    for (int level = 0; level < 4; ++level) {
        if (value[0] == '0' + level && value[1] == 0) return kPriorities[level];
        if (strcasecmp(value, kNames[level]) == 0) return kPriorities[level];
    }
    return LOG_PRIORITY_DEBUG;
}

std::atomic<int>& stderrFrom() {
    static std::atomic<int> lowest{priorityFromEnvironment()};
    return lowest;
}

// The threshold TAVO_LOG asked for, kept when the host turns standard error off and on.
int stderrWhenOn() {
    static const int fromEnvironment = priorityFromEnvironment();
    return fromEnvironment == kStderrOff ? LOG_PRIORITY_DEBUG : fromEnvironment;
}

char priorityLetter(int priority) {
    switch (priority) {
        case LOG_PRIORITY_DEBUG: return 'D';
        case LOG_PRIORITY_INFO: return 'I';
        case LOG_PRIORITY_WARN: return 'W';
        case LOG_PRIORITY_ERROR: return 'E';
        default: return '?';
    }
}

void giveToSink(int priority, const char* tag, const char* text) {
    if (t_inSink) return;
    HostSink& host = hostSink();
    std::shared_lock<std::shared_mutex> lock(host.mutex);
    if (!host.sink) return;
    t_inSink = true;
    host.sink(priority, tag, text);
    t_inSink = false;
}

}  // namespace

void androidLogWrite(int priority, const char* tag, const char* text) {
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        if (priority >= stderrFrom().load(std::memory_order_relaxed)) {
            std::fprintf(stderr, "%c/%s: %s", priorityLetter(priority), tag, text);
            const size_t n = std::char_traits<char>::length(text);
            if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
        }
        if (capture()) capture()(priority, tag, text);
    }
    giveToSink(priority, tag, text);
}

void setLogCapture(LogCapture hook) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    capture() = std::move(hook);
}

void setLogSink(LogSink sink) {
    HostSink& host = hostSink();
    // A sink replacing itself from its own call would wait for itself: ignored.
    if (t_inSink) return;
    std::unique_lock<std::shared_mutex> lock(host.mutex);
    host.sink = std::move(sink);
}

void setLogToStderr(bool enabled) {
    stderrFrom().store(enabled ? stderrWhenOn() : kStderrOff, std::memory_order_relaxed);
}

bool logToStderr() { return stderrFrom().load(std::memory_order_relaxed) != kStderrOff; }

}  // namespace engine
