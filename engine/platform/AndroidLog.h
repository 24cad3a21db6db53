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

// Hands one line to the capture hook and the host's sink when they are set, and
// writes it as "<P>/<tag>: <text>" to standard error (P is D, I, W or E) when that
// is on. Standard error is off inside a host unless the environment sets TAVO_LOG
// (a level 0..3 or error/warning/info/debug shows the lines up to it; any other
// value shows every line) or the host turns it on.
void androidLogWrite(int priority, const char* tag, const char* text);

// Tests observe what reached the log. The hook runs on the logging thread under
// the log's own lock; pass an empty function to remove it.
using LogCapture = std::function<void(int priority, const std::string& tag, const std::string& text)>;
void setLogCapture(LogCapture capture);

// A host's receiver of every line. It runs on the logging thread (any thread, several
// at once) without the log's lock, so it may log itself: those lines skip the sink.
// An empty function removes it; once set returns, a removed sink is no longer called.
// Called from the sink itself, it changes nothing.
using LogSink = LogCapture;
void setLogSink(LogSink sink);

// Standard error on or off (the program's verbose option, a host that asks for the log).
void setLogToStderr(bool enabled);
bool logToStderr();

}  // namespace engine
