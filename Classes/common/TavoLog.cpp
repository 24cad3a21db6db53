#include "TavoLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "engine/platform/AndroidLog.h"

namespace {
constexpr long kCutThreshold = 500000;  // bytes: above this the file is cut at first open
constexpr long kKeptTail = 10000;       // bytes kept from the end of a cut file
constexpr size_t kFileTail = 15;        // characters of the source path shown in a line
const char* const kTag = "TavoNative";

// Created during static initialisation so the logger exists before any other code runs.
const std::shared_ptr<TavoLog>& g_loggerAtLoad = TavoLog::getInstance();

// The logger and its names are never destroyed: threads nobody joins may still log while
// the process exits. Every line is flushed, so the open file loses nothing.
const std::vector<std::string>& levelNames() {
    static const auto* names = new std::vector<std::string>{"ERROR", "WARNING", "INFO", "DEBUG"};
    return *names;
}

}  // namespace

const std::vector<std::string>& TavoLog::mLevelName = levelNames();

const std::shared_ptr<TavoLog>& TavoLog::getInstance() {
    static const auto* instance = new std::shared_ptr<TavoLog>(new TavoLog());
    return *instance;
}

void TavoLog::setLogPath(std::string path) {
    DovUtility::CDovLock lock(&m_lock);
    m_strPath = std::move(path);
}

void TavoLog::setLogLevel(LogLevel level) { m_nLevel.store(level, std::memory_order_relaxed); }

void TavoLog::outPut(const char* file, const char* function, int line, LogLevel level, const char* format, ...) {
    if (!enabled(level)) return;

    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char date[64];
    char clock[64];
    strftime(date, sizeof date, "%Y-%m-%d", &local);
    strftime(clock, sizeof clock, "%H:%M:%S", &local);

    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char fileTail[kFileTail + 1] = {0};
    const size_t fileLength = file ? std::strlen(file) : 0;
    if (fileLength) std::memcpy(fileTail, file + (fileLength > kFileTail ? fileLength - kFileTail : 0),
                                fileLength > kFileTail ? kFileTail : fileLength);

    // Through levelNames(): a logging static initialiser may run before mLevelName is bound.
    const std::vector<std::string>& names = levelNames();
    const char* levelName = (level >= 0 && level < static_cast<int>(names.size())) ? names[level].c_str() : "";
    char text[512];
    snprintf(text, sizeof text, "[%s %s] [%s:%s:%d] %s %s\n", date, clock, fileTail, function ? function : "", line,
             levelName, message);

    TavoPrintf(text, level);
    writeFile(text);
}

void TavoLog::androidPrint(const char* text, LogLevel level) {
    static const int kPriority[] = {engine::LOG_PRIORITY_ERROR, engine::LOG_PRIORITY_WARN, engine::LOG_PRIORITY_INFO,
                                    engine::LOG_PRIORITY_DEBUG};
    if (level < 0 || level > LOG_DEBUG) return;
    engine::androidLogWrite(kPriority[level], kTag, text);
}

void TavoLog::TavoPrintf(char* text, LogLevel level) { androidPrint(text, level); }

void TavoLog::writeFile(const char* text) {
    DovUtility::CDovLock lock(&m_lock);
    if (m_strPath.empty()) return;
    if (!m_pFile) {
        m_pFile = std::fopen(m_strPath.c_str(), "a+");
        if (!m_pFile) return;
        std::fseek(m_pFile, 0, SEEK_END);
        const long size = std::ftell(m_pFile);
        if (size > kCutThreshold) {
            std::vector<char> content(static_cast<size_t>(size));
            std::fseek(m_pFile, 0, SEEK_SET);
            const size_t got = std::fread(content.data(), 1, content.size(), m_pFile);
            std::fclose(m_pFile);
            m_pFile = std::fopen(m_strPath.c_str(), "wb+");
            if (!m_pFile) return;
            const size_t keep = got < static_cast<size_t>(kKeptTail) ? got : static_cast<size_t>(kKeptTail);
            std::fwrite(content.data() + got - keep, 1, keep, m_pFile);
        }
    }
    std::fputs(text, m_pFile);
    std::fflush(m_pFile);
}
