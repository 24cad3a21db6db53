#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Command.h"
#include "render/RenderProgress.h"

// What `tavo render` and `tavo record` share: reading their numeric options, the
// progress display, warnings, and Ctrl-C. Each reader returns false after printing
// the usage error; the option keeps its default when it was not given.

bool integerOption(const char* command, const CommandArgs& args, const char* name, long long minValue,
                   long long maxValue, long long& value);
bool integerOption(const char* command, const CommandArgs& args, const char* name, int minValue, int maxValue,
                   int& value);
// "WxH", both positive and even (4:2:0 pictures).
bool sizeOption(const char* command, const CommandArgs& args, int& width, int& height);
// --quiet, --progress bar|lines|json; by default a bar on a terminal, lines otherwise.
bool progressOption(const char* command, const CommandArgs& args, ProgressStyle& style);
// The story: the one operand.
bool storyOperand(const char* command, const CommandArgs& args, std::string& story);

void printWarnings(const char* command, const std::vector<std::string>& warnings);

// While alive, SIGINT and SIGTERM raise flag() instead of ending the process, so the
// command can stop at the next frame and remove what it wrote.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    const std::atomic<bool>& flag() const;
};
