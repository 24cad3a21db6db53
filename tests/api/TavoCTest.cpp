/*
 * Drives the C player interface from opening to closing and checks status codes, state reports,
 * recorded frames, log lines and merged audio. The fixture opens one player per test and closes it
 * afterwards, with the process-wide StagePlayerController reset on both sides. Tests feed it films
 * made of two markers, so a film's length is set by one number and its frames are black. Callbacks
 * write into a Reports object passed as the user pointer, and tests poll its counters with a time
 * limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"
#include "engine/platform/AndroidLog.h"
#include "support/TestSupport.h"
#include "tavo/tavo.h"

namespace {

namespace fs = std::filesystem;

// A film of scene markers only: black frames lasting `ms`, no title card or credits.
std::string markersLasting(int ms) {
    // With ms = 1500 the second marker starts at 1500 and lasts 0, so the film ends there. Its id,
    // 6, is the target of the seek by item below.
    return R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)"
           R"({"type":8,"start_time":0,"duration":0,"source":"","id":5},)"
           R"({"type":8,"start_time":)" + std::to_string(ms) + R"(,"duration":0,"source":"","id":6}]})";
}

// Polls every 10 ms and returns as soon as the condition holds. The last call after the deadline
// covers a condition that came true during the final sleep, and gives a zero bound one check.
template <class Condition>
bool within(std::chrono::milliseconds bound, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Collects what the player reports. The mutex and atomics let callbacks run on another thread
// while the test reads.
struct Reports {
    std::mutex mutex;
    std::vector<int> states;
    std::atomic<int> playTimes{0};
    std::atomic<int64_t> lastPlayTime{-1};
    std::atomic<int> finishes{0};

    // Returns a copy taken under the lock, so the caller can compare it while further states
    // arrive.
    std::vector<int> seenStates() {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }

    // The lambdas capture nothing, which lets them convert to plain C function pointers; the
    // Reports object reaches them through user instead. Value-initialising the struct leaves no
    // field with an indeterminate value.
    static tavo_callbacks callbacks() {
        tavo_callbacks c{};
        c.on_state = [](void* user, tavo_state state) {
            auto* self = static_cast<Reports*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->states.push_back(state);
        };
        c.on_play_time = [](void* user, int64_t ms) {
            auto* self = static_cast<Reports*>(user);
            ++self->playTimes;
            self->lastPlayTime = ms;
        };
        c.on_finish = [](void* user) { ++static_cast<Reports*>(user)->finishes; };
        return c;
    }
};

// A failed open in SetUp skips the test body but not TearDown, so closing has to accept a null
// player; the first test checks that call directly.
class TavoC : public ::testing::Test {
protected:
    void SetUp() override {
        StagePlayerController::getInstance()->resetForTest();
        tavo_options options{};
        options.width = 640;
        options.height = 360;
        options.no_title = 1;
        options.no_tail = 1;
        player = tavo_player_open(&options);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        tavo_player_close(player);
        StagePlayerController::getInstance()->resetForTest();
    }

    // As a fixture member it exists before SetUp and until after TearDown, so it is in place for
    // opening and closing too.
    testsupport::LogCapture log;
    tavo_player* player = nullptr;
};

TEST_F(TavoC, OnePlayerPerProcessAndNullHandlesAreRefused) {
    EXPECT_STREQ(tavo_version(), "1.1.2");
    // Null is also what other failures would return, so the log line on the next statement proves
    // the reason was the player already open.
    EXPECT_EQ(tavo_player_open(nullptr), nullptr);
    EXPECT_TRUE(log.contains("the player is open already"));
    EXPECT_EQ(tavo_play(nullptr, 0), TAVO_ERR_ARGUMENT);
    EXPECT_EQ(tavo_set_story_json(nullptr, "{}"), TAVO_ERR_ARGUMENT);
    EXPECT_EQ(tavo_set_story_file(player, nullptr), TAVO_ERR_ARGUMENT);
    EXPECT_EQ(tavo_record_pull(player, nullptr, 10), TAVO_ERR_ARGUMENT);
    EXPECT_EQ(tavo_set_log(static_cast<tavo_log_level>(4), nullptr, nullptr), TAVO_ERR_ARGUMENT);
    tavo_player_close(nullptr);
    // Refused commands say so instead of failing silently.
    EXPECT_EQ(tavo_play(player, 0), TAVO_ERR_STATE);
    // No story has been set on this player, so there is nothing to play or seek in yet.
    EXPECT_EQ(tavo_seek(player, 100), TAVO_ERR_STATE);
}

TEST_F(TavoC, RejectedStoriesCarryTheParsersReason) {
    testsupport::TempDir dir;
    // Each row fills either json or file, and the loop picks the call by which one is null. In the
    // first row the stray closing brace is the 12th character, hence column 12.
    const struct {
        const char* json;
        const char* file;
        const char* reason;
    } cases[] = {
        {"{\"audio\": [}", nullptr, "line 1, column 12: invalid value"},
        {"[1, 2]", nullptr, "the root is not an object"},
        {nullptr, "missing.json", "missing.json does not exist"},
    };
    for (const auto& c : cases) {
        const tavo_status status = c.json ? tavo_set_story_json(player, c.json)
                                          : tavo_set_story_file(player, dir.file(c.file).c_str());
        EXPECT_EQ(status, TAVO_ERR_REJECTED) << c.reason;
        EXPECT_NE(std::strstr(tavo_story_error(player), c.reason), nullptr) << tavo_story_error(player);
        // The same player goes through all the rows, so a rejected story must leave no duration
        // behind for the next.
        EXPECT_EQ(tavo_duration(player), 0);
    }
    ASSERT_EQ(tavo_set_story_json(player, markersLasting(3000).c_str()), TAVO_OK);
    // An accepted story clears the reason left by the last rejected one.
    EXPECT_STREQ(tavo_story_error(player), "");
    EXPECT_GE(tavo_duration(player), 3000);  // known when the call returns
}

TEST_F(TavoC, PlaysToTheEndWithCallbacksAndRecordsFrames) {
    Reports reports;
    const tavo_callbacks callbacks = Reports::callbacks();
    ASSERT_EQ(tavo_set_callbacks(player, &callbacks, &reports), TAVO_OK);
    ASSERT_EQ(tavo_set_story_json(player, markersLasting(1500).c_str()), TAVO_OK);

    ASSERT_EQ(tavo_record_start(player, 320, 180, TAVO_FORMAT_I420), TAVO_OK);
    const size_t frameBytes = tavo_record_frame_size(player);
    // I420 holds a full luma plane and two quarter-size chroma planes: 57600 + 14400 + 14400 =
    // 86400 bytes.
    EXPECT_EQ(frameBytes, 320u * 180u * 3 / 2);
    ASSERT_EQ(tavo_play(player, 0), TAVO_OK);
    EXPECT_EQ(tavo_get_state(player), TAVO_STATE_PLAY);

    // One byte too few must give an error, not a cut-off frame.
    std::vector<uint8_t> small(frameBytes - 1, 0xAB);
    EXPECT_EQ(tavo_record_pull(player, small.data(), small.size()), TAVO_ERR_BUFFER);
    // The 16 extra bytes keep their 0xAB fill unless the pull writes beyond the frame.
    std::vector<uint8_t> frame(frameBytes + 16, 0xAB);
    // The result is either the frame's time stamp or an error code, so it has to be checked before
    // the pixels are.
    const int64_t pts = tavo_record_pull(player, frame.data(), frame.size());
    ASSERT_GE(pts, 0);
    EXPECT_EQ(frame[0], 16);                 // black luma
    // The chroma planes follow the 57600 luma bytes, so this is the first chroma byte and the next
    // check reads the last one.
    EXPECT_EQ(frame[320 * 180], 128);        // neutral chroma
    EXPECT_EQ(frame[frameBytes - 1], 128);
    EXPECT_EQ(frame[frameBytes], 0xAB);      // nothing past the frame is written

    ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return reports.finishes.load() == 1; }));
    EXPECT_EQ(tavo_get_state(player), TAVO_STATE_FINISH);
    // The whole list is compared, so a repeated or additional report fails as well as a lost one.
    EXPECT_EQ(reports.seenStates(), (std::vector<int>{TAVO_STATE_INITED, TAVO_STATE_PLAY, TAVO_STATE_FINISH}));
    EXPECT_GT(reports.playTimes.load(), 10);
    // The film lasts 1500 ms; the lower limit leaves room for the last report to come before the
    // end.
    EXPECT_GE(reports.lastPlayTime.load(), 1000);

    EXPECT_EQ(tavo_record_stop(player), TAVO_OK);
    EXPECT_EQ(tavo_record_frame_size(player), 0u);
    EXPECT_EQ(tavo_record_pull(player, frame.data(), frame.size()), TAVO_ERR_NO_FRAME);
    // 4:2:0 chroma halves both sides, and 321 is odd. The arguments are refused although no
    // recording is running.
    EXPECT_EQ(tavo_record_start(player, 321, 180, TAVO_FORMAT_I420), TAVO_ERR_ARGUMENT);
    EXPECT_EQ(tavo_record_start(player, 320, 180, static_cast<tavo_format>(20)), TAVO_ERR_ARGUMENT);
}

TEST_F(TavoC, SeeksPauseAndResumeReportEachState) {
    Reports reports;
    const tavo_callbacks callbacks = Reports::callbacks();
    ASSERT_EQ(tavo_set_callbacks(player, &callbacks, &reports), TAVO_OK);
    ASSERT_EQ(tavo_set_story_json(player, markersLasting(30000).c_str()), TAVO_OK);
    ASSERT_EQ(tavo_play(player, 0), TAVO_OK);
    // Resume is valid from pause, not while playing.
    EXPECT_EQ(tavo_resume(player), TAVO_ERR_STATE);
    EXPECT_EQ(tavo_seek(player, 20000), TAVO_OK);
    EXPECT_EQ(tavo_get_state(player), TAVO_STATE_PAUSE);
    EXPECT_EQ(tavo_resume(player), TAVO_OK);
    // Playing from the start would take 20 s to get here, so reaching 20000 within 5 s shows that
    // resume continued from the seek target.
    ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return tavo_play_time(player) >= 20000; }));
    EXPECT_EQ(tavo_seek_to_item(player, 6), TAVO_OK);
    EXPECT_EQ(tavo_stop(player), TAVO_OK);
    EXPECT_EQ(tavo_stop(player), TAVO_ERR_STATE);
    // The second PLAY comes from resume and the second PAUSE from the seek to item 6; stop then
    // gives IDLE. The refused resume and the refused second stop add nothing.
    EXPECT_EQ(reports.seenStates(), (std::vector<int>{TAVO_STATE_INITED, TAVO_STATE_PLAY, TAVO_STATE_PAUSE,
                                                      TAVO_STATE_PLAY, TAVO_STATE_PAUSE, TAVO_STATE_IDLE}));
}

TEST_F(TavoC, LogSinkGetsLinesUpToItsLevelAndClosingStopsCallbacks) {
    struct Sink {
        std::mutex mutex;
        std::vector<std::pair<int, std::string>> lines;
    } sink;
    ASSERT_EQ(tavo_set_log(TAVO_LOG_WARNING,
                           [](void* user, tavo_log_level level, const char* line) {
                               auto* s = static_cast<Sink*>(user);
                               std::lock_guard<std::mutex> lock(s->mutex);
                               s->lines.emplace_back(level, line);
                           },
                           &sink),
              TAVO_OK);
    // Raising the library's own level must not widen what the sink receives; the loop below checks
    // every line against the sink's level.
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);  // as the scene sets it
    EXPECT_EQ(tavo_play(player, 0), TAVO_ERR_STATE);         // "action 0 failed", a warning
    EXPECT_EQ(tavo_set_story_json(player, "{"), TAVO_ERR_REJECTED);
    EXPECT_EQ(tavo_play(player, 0), TAVO_ERR_STATE);  // nothing accepted to play
    ASSERT_EQ(tavo_set_log(TAVO_LOG_ERROR, nullptr, nullptr), TAVO_OK);
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    EXPECT_EQ(tavo_pause(player), TAVO_ERR_STATE);   // "action 1 failed", after the sink was removed
    // The capture proves the line was logged, so its absence from the sink is due to the removal
    // and not to a silent pause.
    EXPECT_TRUE(log.contains("WARNING action 1 failed"));
    std::lock_guard<std::mutex> lock(sink.mutex);
    size_t refusals = 0;
    for (const auto& [level, line] : sink.lines) {
        EXPECT_LE(level, TAVO_LOG_WARNING) << line;
        EXPECT_NE(line.back(), '\n');
        EXPECT_EQ(line.find("action 1 failed"), std::string::npos);
        if (line.find("WARNING action 0 failed") != std::string::npos) ++refusals;
    }
    // Two plays are refused, but the one after the rejected story is not expected to log this
    // text, so the count stays at one.
    EXPECT_EQ(refusals, 1u);
}

TEST_F(TavoC, ScreenshotFolderIsMadeAndMergeWritesTheTrack) {
    testsupport::TempDir dir;
    // One player may be open per process, so the fixture's is closed first. The new one takes its
    // place in the same member, and TearDown closes it.
    tavo_player_close(player);
    tavo_options options{};
    // Kept in a named string because options holds just the pointer. Neither new nor shots exists
    // yet, so both levels have to be created.
    const std::string shots = dir.file("new/shots");
    options.screenshot_dir = shots.c_str();
    player = tavo_player_open(&options);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(tavo_set_story_json(player, markersLasting(1000).c_str()), TAVO_OK);
    EXPECT_TRUE(fs::is_directory(shots));

    // One second of 44 100 Hz mono 16-bit music.
    std::string wav = "RIFF";
    // WAV numbers are little-endian; shifting byte by byte gives that order on any host.
    auto put32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
    auto put16 = [&wav](uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
    const uint32_t dataBytes = 88200;
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // data. One channel of 2-byte samples at 44100 Hz makes 88200 bytes a second.
    put32(36 + dataBytes); wav += "WAVEfmt "; put32(16); put16(1); put16(1); put32(44100); put32(88200); put16(2);
    put16(16); wav += "data"; put32(dataBytes); wav += std::string(dataBytes, '\x10');
    testsupport::writeFile(dir.file("music.wav"), wav);
    const std::string music = dir.file("music.wav");
    const tavo_audio_item items[] = {{music.c_str(), 0, 1000, TAVO_AUDIO_MUSIC}};
    EXPECT_EQ(tavo_merge(items, 1, dir.file("track.pcm").c_str(), 500), TAVO_OK);
    // 44100 bytes are 22050 mono 16-bit samples, half a second at the source's rate. This is a
    // lower limit, not the exact size.
    EXPECT_GE(fs::file_size(dir.file("track.pcm")), 44100u);
    // An output that can't be created is a merge error, while the null item list below is an
    // argument error.
    EXPECT_EQ(tavo_merge(items, 1, dir.file("no/such/folder/track.pcm").c_str(), 500), TAVO_ERR_MERGE);
    EXPECT_EQ(tavo_merge(nullptr, 1, dir.file("x.pcm").c_str(), 500), TAVO_ERR_ARGUMENT);
    EXPECT_TRUE(fs::exists(music));
}

TEST(TavoLogOutput, AHostsOwnLevelTurnsOnStandardError) {
    engine::setLogToStderr(false);
    TavoSetLogLevel(0);
    EXPECT_TRUE(engine::logToStderr());
    // Cleared again so that the next check can't pass or fail on what the host's call left behind.
    engine::setLogToStderr(false);
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);  // the library's own setting does not
    EXPECT_FALSE(engine::logToStderr());
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_ERROR);
}

}  // namespace
