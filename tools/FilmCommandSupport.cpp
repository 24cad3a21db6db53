#include "FilmCommandSupport.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::atomic<bool> sInterrupted{false};
struct sigaction sPreviousInt;
struct sigaction sPreviousTerm;

void onInterrupt(int) { sInterrupted.store(true); }

}  // namespace

bool integerOption(const char* command, const CommandArgs& args, const char* name, long long minValue,
                   long long maxValue, long long& value) {
    if (!args.has(name)) return true;
    const std::string text = args.value(name);
    if (parseInteger(text, minValue, maxValue, value)) return true;
    usageError(command, std::string(name) + " takes a whole number from " + std::to_string(minValue) + " to " +
                            std::to_string(maxValue) + ", not '" + text + "'");
    return false;
}

bool integerOption(const char* command, const CommandArgs& args, const char* name, int minValue, int maxValue,
                   int& value) {
    long long wide = value;
    if (!integerOption(command, args, name, (long long)minValue, (long long)maxValue, wide)) return false;
    value = int(wide);
    return true;
}

bool sizeOption(const char* command, const CommandArgs& args, int& width, int& height) {
    if (!args.has("--size")) return true;
    const std::string text = args.value("--size");
    int w = 0;
    int h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 7680 || h > 4320 ||
        w % 2 || h % 2) {
        usageError(command, "--size takes WIDTHxHEIGHT, both even and positive (like 960x540), not '" + text + "'");
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool progressOption(const char* command, const CommandArgs& args, ProgressStyle& style) {
    style = isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
    if (args.has("--quiet")) style = ProgressStyle::Quiet;
    if (!args.has("--progress")) return true;
    const std::string kind = args.value("--progress");
    if (kind == "json") style = ProgressStyle::Json;
    else if (kind == "bar") style = ProgressStyle::Bar;
    else if (kind == "lines") style = ProgressStyle::Lines;
    else {
        usageError(command, "--progress takes bar, lines or json, not '" + kind + "'");
        return false;
    }
    return true;
}

bool storyOperand(const char* command, const CommandArgs& args, std::string& story) {
    if (args.operands().size() == 1) {
        story = args.operands().front();
        return true;
    }
    usageError(command, args.operands().empty() ? "no story given" : "one story at a time");
    return false;
}

void printWarnings(const char* command, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) commandWarning(command, warning);
}

InterruptGuard::InterruptGuard() {
    sInterrupted.store(false);
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &sPreviousInt);
    sigaction(SIGTERM, &action, &sPreviousTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &sPreviousInt, nullptr);
    sigaction(SIGTERM, &sPreviousTerm, nullptr);
}

const std::atomic<bool>& InterruptGuard::flag() const { return sInterrupted; }
