#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Clock.h"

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

// A stepped clock in use while alive (engine::ClockInUse): the play clock, the
// decoders and the frame step read it. Time only moves when told to.
class FakeClock {
public:
    explicit FakeClock(long long startMicros = 1'000'000'000'000LL);

    void advanceMs(long long ms) { m_clock.advanceMicros(ms * 1000); }
    void advanceUs(long long us) { m_clock.advanceMicros(us); }
    long long nowMs() const { return m_clock.nowMicros() / 1000; }
    // For an engine start that installs the clock itself.
    engine::SteppedClock& clock() { return m_clock; }

private:
    engine::SteppedClock m_clock;
    engine::ClockInUse m_inUse{m_clock};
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

// This machine's name, as gethostname gives it.
std::string hostName();
// A pid that no process has any more: a child that exited and was reaped.
int deadPid();
// Sets a file's (or folder's) times that many seconds into the past.
void ageBy(const std::string& path, int seconds);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A small file of a picture format ("png", "jpeg", "webp", "webp-vp8x", "bmp", "gif", "tiff")
// whose header declares width x height pixels; what follows the header is missing.
std::string pictureHeaderDeclaring(const std::string& format, uint32_t width, uint32_t height);

}  // namespace testsupport
