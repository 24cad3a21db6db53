/*
 * Runs the engine through the exported functions: starting and stopping, refused surfaces, a full
 * play session, process exit during playback and an unknown recording format. The engine and
 * StagePlayerController are shared by the whole process, so the fixture stops and resets them
 * after each of its tests. Loading and playing go on after the calls return, so the session test
 * polls for duration and play time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TavoEngine.h"
#include "TavoInterface.h"
#include "core/StagePlayerController.h"
#include "support/TestSupport.h"

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits up to 5 s for the condition.
template <class Condition>
bool eventually(Condition condition) {
    // 250 rounds of 20 ms make the 5 s; the call after the loop covers the last sleep.
    for (int i = 0; i < 250; ++i) {
        if (condition()) return true;
        sleepMs(20);
    }
    return condition();
}

class TavoEngine : public ::testing::Test {
protected:
    void SetUp() override { StagePlayerController::getInstance()->resetForTest(); }
    // Runs after failed assertions too, and after tests that never recorded or already stopped the
    // engine, so both stops must tolerate having nothing to do.
    void TearDown() override {
        TavoStopRecord();
        TavoEngineStop();
        StagePlayerController::getInstance()->resetForTest();
    }
    testsupport::LogCapture log;
};

TEST_F(TavoEngine, StartsOnceStopsTwiceAndStartsAgain) {
    ASSERT_EQ(TavoEngineStart(640, 360), 0);
    EXPECT_EQ(TavoEngineStart(640, 360), -1);
    EXPECT_TRUE(log.contains("engine already running"));
    TavoEngineStop();
    TavoEngineStop();
    // A different size from the first start, so the restart has to build its surface anew.
    EXPECT_EQ(TavoEngineStart(960, 540), 0);
}

TEST_F(TavoEngine, SurfaceThatCannotBeMadeIsRefused) {
    EXPECT_EQ(TavoEngineStart(0, 540), -1);
    EXPECT_EQ(TavoEngineStart(100000, 100000), -1);
    EXPECT_TRUE(log.contains("can't start the engine on a 100000 x 100000 GL view"));
    EXPECT_EQ(TavoEngineStart(960, 540), 0);  // nothing was left half started
}

TEST_F(TavoEngine, HostPlaysSeeksRecordsAndStopsThroughTheExportedFunctions) {
    ASSERT_EQ(TavoEngineStart(960, 540), 0);
    testsupport::TempDir cap;
    const std::string film = R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)"
                             R"({"type":8,"start_time":0,"duration":0,"source":"","id":5},)"
                             R"({"type":8,"start_time":30000,"duration":0,"source":"","id":6}]})";
    ASSERT_EQ(TavoSetDataSource("", film, cap.path(), true, true), 0);
    // The duration becomes known some time after the data source is accepted, so it is awaited
    // before play.
    ASSERT_TRUE(eventually([] { return TavoGetDuration() >= 30000; }));

    TavoStartRecord(480, 270, 19);
    TavoPlay(false);
    EXPECT_EQ(TavoGetPlayerState(), _PLAY);
    // Waits for the clock to advance, which shows that the engine's own loop is running; the test
    // drives no frames itself.
    ASSERT_TRUE(eventually([] { return TavoGetCurrentPlayTime() >= 200; }));
    std::shared_ptr<unsigned char> frame;
    long long pts = -1;
    TavoGetFrameRawData(frame, pts);
    ASSERT_NE(frame, nullptr);
    EXPECT_GE(pts, 0);
    EXPECT_EQ(frame.get()[0], 16);  // black Y

    EXPECT_EQ(TavoSeek(20000), 0);
    EXPECT_EQ(TavoGetPlayerState(), _PAUSE);
    TavoResume();
    // From about 200 ms, normal play could not reach 20000 inside the 5 s limit, so this depends
    // on the seek.
    ASSERT_TRUE(eventually([] { return TavoGetCurrentPlayTime() >= 20000; }));

    TavoStop();
    EXPECT_EQ(TavoGetPlayerState(), _IDLE);
}

TEST(TavoEngineExit, ProcessExitsCleanlyWhileTheEnginePlays) {
    // The threadsafe style runs the test program afresh for the child, which therefore inherits no
    // threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves through std::exit, so static destructors run while the engine is still
    // playing and recording. A crash there changes the exit status and fails the test. If the
    // start fails, _Exit(3) skips those destructors and gives a status of its own.
    EXPECT_EXIT(
        {
            if (TavoEngineStart(960, 540) != 0) std::_Exit(3);
            TavoSetDataSource("", R"({"version":"1","design_width":960,"design_height":540,"audio":[],)"
                                  R"("sprite":[{"type":8,"start_time":0,"duration":0,"source":"","id":5}]})",
                              "", true, true);
            TavoPlay(false);
            TavoStartRecord(480, 270, 21);
            sleepMs(300);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TavoRecord, UnknownColourFormatRecordsNothing) {
    TavoStartRecord(480, 270, 20);
    EXPECT_FALSE(StagePlayerController::getInstance()->needRecord());
    std::shared_ptr<unsigned char> data;
    // An arbitrary start value: with no frame to hand out, the call must leave the stamp untouched
    // and the pointer null.
    long long pts = 42;
    TavoGetFrameRawData(data, pts);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, 42);
    TavoStopRecord();  // nothing to stop
    EXPECT_FALSE(StagePlayerController::getInstance()->needRecord());
}

}  // namespace
