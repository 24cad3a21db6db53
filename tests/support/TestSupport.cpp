/*
 * Gives tests control over their surroundings: captured log lines, a stepped clock, a scratch
 * directory, file times, a dead process id and tiny picture files. The classes act through their
 * lifetime, changing global state or the disk when built and undoing it when destroyed. LogCapture
 * keeps its lines behind a mutex, because the log callback may run on another thread than the test
 * that reads them.
 */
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
    // The callback holds this, so the destructor has to unhook it before the members go away.
    engine::setLogCapture([this](int, const std::string&, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    });
}

LogCapture::~LogCapture() {
    engine::setLogCapture(nullptr);
    engine::setLogToStderr(m_wasToStderr);
    // The level goes back to LOG_ERROR, whatever it was before the capture.
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_ERROR);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// Takes no lock of its own: count() does, and std::mutex must not be locked twice by one thread.
bool LogCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

size_t LogCapture::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    // Adds one per matching line, however often the fragment occurs in it.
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
    // mkdtemp replaces the six X in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a failure there and does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string hostName() {
    char name[256] = {0};
    // The last byte stays zero, so a name cut to fit is still terminated.
    gethostname(name, sizeof(name) - 1);
    return name;
}

int deadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Until it is reaped, the exited child would remain a zombie and keep its pid.
    waitpid(child, nullptr, 0);
    return child;
}

void ageBy(const std::string& path, int seconds) {
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // lutimes changes a symbolic link itself, not the file it points to.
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

std::string pictureHeaderDeclaring(const std::string& format, uint32_t width, uint32_t height) {
    auto bytes = [](uint32_t value, int count, bool bigEndian) {
        std::string out;
        // The value 13 in 4 bytes is 00 00 00 0d big-endian and 0d 00 00 00 little-endian; higher
        // bits that do not fit are dropped.
        for (int i = 0; i < count; ++i) out += char(value >> (8 * (bigEndian ? count - 1 - i : i)));
        return out;
    };
    auto le = [&](uint32_t value, int count) { return bytes(value, count, false); };
    auto be = [&](uint32_t value, int count) { return bytes(value, count, true); };
    // The RIFF size counts the WEBP tag and the chunk, but not the 8 bytes before them.
    auto riff = [&](const std::string& chunk) { return "RIFF" + le(uint32_t(4 + chunk.size()), 4) + "WEBP" + chunk; };
    if (format == "png") {
        return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
               std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    }
    if (format == "jpeg") {  // SOI, a baseline SOF of three 4:2:0 components, SOS, EOI
        return std::string("\xff\xd8\xff\xc0", 4) + be(17, 2) + "\x08" + be(height, 2) + be(width, 2) +
               std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10) + std::string("\xff\xda", 2) +
               be(12, 2) + std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\xff\xd9", 12);
    }
    if (format == "webp") {  // lossless: signature, then 14-bit sizes less one
        // 100 x 50 packs as 99 | 49 << 14. The payload is 5 bytes, so a zero byte pads it to an
        // even length.
        return riff("VP8L" + le(5, 4) + "\x2f" + le((width - 1) | (height - 1) << 14, 4) + std::string(1, '\0'));
    }
    if (format == "webp-vp8x") return riff("VP8X" + le(10, 4) + std::string(4, '\0') + le(width - 1, 3) + le(height - 1, 3));
    if (format == "bmp") {
        // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of
        // the pixels.
        return "BM" + le(54, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(width, 4) + le(height, 4) + le(1, 2) +
               le(24, 2) + std::string(24, '\0');
    }
    // GIF sizes have 16 bits: a width of 65537 would be declared as 1.
    if (format == "gif") return "GIF89a" + le(width, 2) + le(height, 2) + std::string(3, '\0') + ";";
    if (format == "tiff") {  // one directory: ImageWidth and ImageLength as LONGs
        return std::string("II*\0", 4) + le(8, 4) + le(2, 2) + le(256, 2) + le(4, 2) + le(1, 4) + le(width, 4) +
               le(257, 2) + le(4, 2) + le(1, 4) + le(height, 4) + le(0, 4);
    }
    return "";
}

}  // namespace testsupport
