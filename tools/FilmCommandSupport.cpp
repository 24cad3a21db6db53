#include "FilmCommandSupport.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Command.h"

namespace {

std::atomic<bool> sInterrupted{false};
struct sigaction sPreviousInt;
struct sigaction sPreviousTerm;

void onInterrupt(int) { sInterrupted.store(true); }

}  // namespace

std::string ArgReader::value(const std::string& name) {
    if (m_next >= m_args.size()) {
        bad(name + " needs a value");
        return "";
    }
    return m_args[m_next++];
}

long long ArgReader::integer(const std::string& name, long long min, long long max) {
    const std::string text = value(name);
    if (m_failed) return min;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < min || number > max) {
        bad(name + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not '" +
            text + "'");
        return min;
    }
    return number;
}

void ArgReader::size(const std::string& name, int& width, int& height) {
    const std::string text = value(name);
    if (m_failed) return;
    int w = 0;
    int h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 7680 || h > 4320 ||
        w % 2 || h % 2) {
        bad(name + " takes WIDTHxHEIGHT, both even and positive (like 960x540), not '" + text + "'");
        return;
    }
    width = w;
    height = h;
}

void ArgReader::positional(const std::string& arg, std::string& into) {
    if (arg.size() > 1 && arg[0] == '-') bad("unknown option " + arg);
    else if (!into.empty()) bad("one story at a time ('" + into + "' and '" + arg + "')");
    else into = arg;
}

void ArgReader::bad(const std::string& message) {
    if (m_failed) return;
    m_failed = true;
    m_problem = message;
}

int ArgReader::usageError(const char* usage) const {
    return commandError(m_command, EXIT_USAGE, m_problem + "\nusage: tavo " + m_command + " " + usage);
}

bool ProgressChoice::take(const std::string& arg, ArgReader& reader) {
    if (arg == "--quiet") {
        m_chosen = true;
        m_style = ProgressStyle::Quiet;
        return true;
    }
    if (arg != "--progress") return false;
    const std::string kind = reader.value(arg);
    m_chosen = true;
    if (kind == "json") m_style = ProgressStyle::Json;
    else if (kind == "bar") m_style = ProgressStyle::Bar;
    else if (kind == "lines") m_style = ProgressStyle::Lines;
    else reader.bad("--progress takes bar, lines or json, not '" + kind + "'");
    return true;
}

ProgressStyle ProgressChoice::style() const {
    if (m_chosen) return m_style;
    return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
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

