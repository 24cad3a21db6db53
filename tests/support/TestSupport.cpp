#include "support/TestSupport.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"

namespace testsupport {

LogCapture::LogCapture(int level) : m_wasToStderr(engine::logToStderr()) {
    TavoLog::getInstance()->setLogLevel(static_cast<TavoLog::LogLevel>(level));
    engine::setLogToStderr(false);
    engine::setLogCapture([this](int, const std::string&, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    });
}

LogCapture::~LogCapture() {
    engine::setLogCapture(nullptr);
    engine::setLogToStderr(m_wasToStderr);
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_ERROR);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

size_t LogCapture::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& line : m_lines) n += line.find(fragment) != std::string::npos;
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

FakeClock::FakeClock(long long startMicros) : m_clock(startMicros) {}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string hostName() {
    char name[256] = {0};
    gethostname(name, sizeof(name) - 1);
    return name;
}

int deadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

void ageBy(const std::string& path, int seconds) {
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    lutimes(path.c_str(), times);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fullDevice() {
    struct stat info {};
    if (::lstat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode) || info.st_rdev != makedev(1, 7)) return "";
    return "/dev/full";
}

}  // namespace testsupport
