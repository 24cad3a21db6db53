#pragma once

#include <functional>
#include <string>

namespace engine {

// Stand-in for the Android log: priorities as Android numbers them.
enum LogPriority {
    LOG_PRIORITY_DEBUG = 3,
    LOG_PRIORITY_INFO = 4,
    LOG_PRIORITY_WARN = 5,
    LOG_PRIORITY_ERROR = 6,
};

// Writes one line "<P>/<tag>: <text>" to standard error (P is D, I, W or E),
// then hands the line to the capture hook when one is set.
void androidLogWrite(int priority, const char* tag, const char* text);

// Tests observe what reached the log. The hook runs on the logging thread under
// the sink's own lock; pass an empty function to remove it.
using LogCapture = std::function<void(int priority, const std::string& tag, const std::string& text)>;
void setLogCapture(LogCapture capture);

// When false, lines only go to the capture hook (keeps test output readable).
void setLogToStderr(bool enabled);

}  // namespace engine
