/*
 * Tests the logging singleton in two ways. Filtering, Android priorities and line layout are
 * observed in this process through captured output. Behaviour of the log file is tested in child
 * processes started by EXPECT_EXIT, where the path is set before the first line is logged and the
 * exit code tells the parent how it went.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <thread>

#include "support/TestSupport.h"
#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"

using testsupport::LogCapture;

// A message passes when its level is not above the configured one: 1 lets warnings through but not
// info, and -1 silences even errors.
TEST(TavoLog, FiltersByLevel) {
    struct Case {
        int configured;
        TavoLog::LogLevel message;
        bool emitted;
    };
    const Case cases[] = {
        {0, TavoLog::LOG_ERROR, true},  {0, TavoLog::LOG_WARNING, false}, {1, TavoLog::LOG_WARNING, true},
        {1, TavoLog::LOG_INFO, false},  {3, TavoLog::LOG_DEBUG, true},    {-1, TavoLog::LOG_ERROR, false},
    };
    for (const auto& c : cases) {
        LogCapture log(c.configured);
        TAVO_LOG(c.message, "probe %d", c.configured);
        EXPECT_EQ(log.contains("probe"), c.emitted) << "level " << c.configured << " message " << c.message;
    }
}

TEST(TavoLog, AndroidPriorityFollowsTheLevelUnderOneTag) {
    struct Seen {
        int priority;
        std::string tag;
    };
    std::vector<Seen> seen;
    LogCapture quiet;  // level 3, nothing on stderr
    engine::setLogCapture(
        [&](int priority, const std::string& tag, const std::string&) { seen.push_back({priority, tag}); });
    const struct {
        TavoLog::LogLevel level;
        int priority;
    } cases[] = {{TavoLog::LOG_ERROR, 6}, {TavoLog::LOG_WARNING, 5}, {TavoLog::LOG_INFO, 4}, {TavoLog::LOG_DEBUG, 3}};
    for (const auto& c : cases) {
        seen.clear();
        TavoLog::getInstance()->outPut("t.cpp", "f", 1, c.level, "x");
        ASSERT_EQ(seen.size(), 1u) << c.level;
        EXPECT_EQ(seen[0].priority, c.priority) << c.level;
        EXPECT_EQ(seen[0].tag, "TavoNative");
    }
    seen.clear();
    // 4 lies just past the last level, so there is no priority to map it to and nothing may reach
    // the capture.
    TavoLog::getInstance()->androidPrint("out of range\n", static_cast<TavoLog::LogLevel>(4));
    EXPECT_TRUE(seen.empty());
    // The callback refers to the local vector `seen`, so it is removed while that is still alive.
    engine::setLogCapture(nullptr);
}

TEST(TavoLog, LineFormatShowsFileTailFunctionLineAndLevel) {
    LogCapture log;
    // The last 15 characters of this path are "h/Something.cpp": 14 from the slash on, plus the h
    // before it.
    TavoLog::getInstance()->outPut("/very/long/source/path/Something.cpp", "doWork", 42, TavoLog::LOG_WARNING,
                                   "value=%d", 7);
    ASSERT_EQ(log.lines().size(), 1u);
    // "[YYYY-MM-DD HH:MM:SS] [<15-character file tail>:<function>:<line>] <LEVEL> <message>\n"
    const std::string line = log.lines()[0];
    const std::string shape = "[dddd-dd-dd dd:dd:dd] [h/Something.cpp:doWork:42] WARNING value=7\n";
    ASSERT_EQ(line.size(), shape.size()) << line;
    for (size_t i = 0; i < shape.size(); ++i) {
        // The bracketed timestamp fills the first 21 characters, and only there does 'd' stand for
        // a digit. Beyond it 'd' is literal, as in doWork.
        if (shape[i] == 'd' && i < 21) EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[i]))) << line;
        else EXPECT_EQ(line[i], shape[i]) << line;
    }
}

TEST(TavoLog, ShortFilePathIsShownWhole) {
    LogCapture log;
    TavoLog::getInstance()->outPut("a.cpp", "f", 1, TavoLog::LOG_ERROR, "x");
    EXPECT_NE(log.lines().at(0).find("] [a.cpp:f:1] ERROR x"), std::string::npos);
}

TEST(TavoLog, MessageIsCutAt255Characters) {
    LogCapture log;
    const std::string longText(400, 'm');
    TavoLog::getInstance()->outPut("f.cpp", "f", 1, TavoLog::LOG_ERROR, "%s", longText.c_str());
    const std::string line = log.lines().at(0);
    const size_t start = line.find("ERROR ") + 6;
    EXPECT_EQ(line.substr(start), std::string(255, 'm') + "\n");
}

namespace {

// The cut happens once per process, when the file is first opened, so each case
// runs in a child process of its own.
void logOnceInChild(const std::string& path) {
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_ERROR);
    TavoLog::getInstance()->setLogPath(path);
    TavoLog::getInstance()->outPut("t.cpp", "child", 1, TavoLog::LOG_ERROR, "new line");
    std::exit(0);
}

}  // namespace

// 500001 bytes is one over the threshold, so only the last 10000 survive; exactly 500000 is kept
// whole, and 0 means that no file exists beforehand.
TEST(TavoLogFile, CutAtFirstOpenOnlyAboveThreshold) {
    struct Case {
        size_t existing;
        size_t keptBytes;
    };
    for (const Case c : {Case{500001, 10000}, Case{500000, 500000}, Case{0, 0}}) {
        testsupport::TempDir dir;
        const std::string path = dir.file("tavo.log");
        std::string old;
        // The repeating alphabet reveals a cut at the wrong place: the first byte kept should be
        // number 490001, and 490001 % 26 = 5, an 'f'.
        for (size_t i = 0; i < c.existing; ++i) old += static_cast<char>('a' + i % 26);
        if (c.existing) testsupport::writeFile(path, old);
        EXPECT_EXIT(logOnceInChild(path), ::testing::ExitedWithCode(0), "");
        const std::string now = testsupport::readFile(path);
        ASSERT_GT(now.size(), c.keptBytes);
        EXPECT_TRUE(now.compare(0, c.keptBytes, old, old.size() - c.keptBytes, c.keptBytes) == 0) << c.existing;
        // Searching from keptBytes shows that the new line was appended behind the old text and
        // did not replace it.
        EXPECT_NE(now.find("new line\n", c.keptBytes), std::string::npos);
    }
}

TEST(TavoLogFile, EmptyPathWritesNoFile) {
    testsupport::TempDir dir;
    EXPECT_EXIT(
        {
            TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
            TavoLog::getInstance()->setLogPath("");
            TavoLog::getInstance()->outPut("t.cpp", "child", 1, TavoLog::LOG_ERROR, "nothing");
            std::exit(std::filesystem::is_empty(dir.path()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TavoLogFile, LinesAppendAndFlushImmediately) {
    testsupport::TempDir dir;
    const std::string path = dir.file("flush.log");
    // The child reads the file while the logger still has it open, so the lines are found only if
    // each was flushed when written. It reports through its exit code because a failed EXPECT in a
    // child would not reach the parent.
    EXPECT_EXIT(
        {
            TavoLog::getInstance()->setLogPath(path);
            TavoLog::getInstance()->outPut("t.cpp", "f", 1, TavoLog::LOG_ERROR, "one");
            TavoLog::getInstance()->outPut("t.cpp", "f", 2, TavoLog::LOG_ERROR, "two");
            const std::string text = testsupport::readFile(path);
            _exit(text.find("ERROR one\n") != std::string::npos && text.find("ERROR two\n") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TavoLogFile, ThreadsMayLogWhileTheProcessExits) {
    // This style runs the test binary afresh for the child instead of only forking it, which suits
    // a child that starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    const std::string path = dir.file("exit.log");
    EXPECT_EXIT(
        {
            TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
            TavoLog::getInstance()->setLogPath(path);
            // A worker nobody joins, as a decoder thread may be when the host quits.
            std::thread([] {
                // The worker never stops, and the main thread waits until the file has content, so
                // std::exit runs its cleanup while logging is surely under way. A crash or a hang
                // there would keep the child from exiting with 0.
                for (;;) TavoLog::getInstance()->outPut("t.cpp", "worker", 1, TavoLog::LOG_DEBUG, "still here");
            }).detach();
            while (testsupport::readFile(path).empty()) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
