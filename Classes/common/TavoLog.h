#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DovCriSec.h"

class TavoLog {
public:
    // A fixed underlying type: the host may set any int as the level (no range check).
    enum LogLevel : int { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFO = 2, LOG_DEBUG = 3 };

    static const std::shared_ptr<TavoLog>& getInstance();
    static const std::vector<std::string>& mLevelName;

    void setLogPath(std::string path);
    void setLogLevel(LogLevel level);
    bool enabled(LogLevel level) const { return level <= m_nLevel.load(std::memory_order_relaxed); }

    void outPut(const char* file, const char* function, int line, LogLevel level, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    void androidPrint(const char* text, LogLevel level);
    void TavoPrintf(char* text, LogLevel level);
    void writeFile(const char* text);

private:
    TavoLog() = default;

    FILE* m_pFile = nullptr;             // guarded by m_lock
    std::atomic<int> m_nLevel{LOG_ERROR};
    std::string m_strPath;               // guarded by m_lock
    DovUtility::CDovCriSec m_lock;
};

// Every call site logs through this macro so the line carries its own file, function and line.
#define TAVO_LOG(level, ...)                                                                        \
    do {                                                                                            \
        const auto& tavoLogger_ = TavoLog::getInstance();                                           \
        if (tavoLogger_->enabled(level)) tavoLogger_->outPut(__FILE__, __FUNCTION__, __LINE__, level, __VA_ARGS__); \
    } while (0)

#define LOGE(...) TAVO_LOG(TavoLog::LOG_ERROR, __VA_ARGS__)
#define LOGW(...) TAVO_LOG(TavoLog::LOG_WARNING, __VA_ARGS__)
#define LOGI(...) TAVO_LOG(TavoLog::LOG_INFO, __VA_ARGS__)
#define LOGD(...) TAVO_LOG(TavoLog::LOG_DEBUG, __VA_ARGS__)
