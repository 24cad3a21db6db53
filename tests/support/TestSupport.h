#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Shared helpers for the test executables.
namespace testsupport {

// Records every line that reaches the Android log stand-in while alive, and
// raises the logger to level 3 so nothing is filtered unless a test lowers it.
class LogCapture {
public:
    explicit LogCapture(int level = 3);
    ~LogCapture();

    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    size_t count(const std::string& fragment) const;
    void clear();

private:
    const bool m_wasToStderr;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Substitutes the system clock while alive. Time only moves when told to.
class FakeClock {
public:
    explicit FakeClock(long long startMicros = 1'000'000'000'000LL);
    ~FakeClock();

    void advanceMs(long long ms);
    void advanceUs(long long us);
    long long nowMs() const;

private:
    static long long now();
    static std::atomic<long long> sNowUs;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // Path ending with "/".
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// "/dev/full" when that name is the system's always-full device (character device 1:7), otherwise
// "" and the test skips: opened for writing where it is missing or replaced, it would become a file.
std::string fullDevice();

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace testsupport
