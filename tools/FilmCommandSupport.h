#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "render/RenderProgress.h"

// What `tavo render` and `tavo record` share: reading their options, choosing the
// progress display, and Ctrl-C.

// Walks a command's arguments; the first bad one is kept and reported as usage.
class ArgReader {
public:
    ArgReader(const char* command, const std::vector<std::string>& args) : m_command(command), m_args(args) {}

    bool more() const { return !m_failed && m_next < m_args.size(); }
    std::string next() { return m_args[m_next++]; }
    // The value after option `name`.
    std::string value(const std::string& name);
    long long integer(const std::string& name, long long min, long long max);
    // "WxH", both positive and even (4:2:0 pictures).
    void size(const std::string& name, int& width, int& height);
    // A plain argument: the story; a second one or an unknown option is an error.
    void positional(const std::string& arg, std::string& into);
    void bad(const std::string& message);

    bool failed() const { return m_failed; }
    // Prints the problem and the usage; returns the usage exit status.
    int usageError(const char* usage) const;

private:
    const char* m_command;
    const std::vector<std::string>& m_args;
    size_t m_next = 0;
    bool m_failed = false;
    std::string m_problem;
};

// --quiet, --progress bar|lines|json; by default a bar on a terminal, lines otherwise.
class ProgressChoice {
public:
    // True when `arg` was a progress option (its value is read from the reader).
    bool take(const std::string& arg, ArgReader& reader);
    ProgressStyle style() const;

private:
    bool m_chosen = false;
    ProgressStyle m_style = ProgressStyle::Lines;
};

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
