/*
 * Drives the player through its free functions and watches the result in TavoGetPlayerState. They
 * act on the one StagePlayerController of the process, so the tests that change it reset it at the
 * end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TavoInterface.h"
#include "support/TestSupport.h"
#include "core/StagePlayerController.h"

TEST(TavoInterface, VersionIs112) { EXPECT_STREQ(TavoGetVersion(), "1.1.2"); }

TEST(TavoInterface, SeekRefusedBeforeDataSourceThenAccepted) {
    StagePlayerController::getInstance()->resetForTest();
    testsupport::LogCapture log;
    EXPECT_EQ(TavoSeek(1000), -1);
    EXPECT_EQ(TavoSeekId(3), -1);
    EXPECT_TRUE(log.contains("TavoSeek seekId:3"));
    // A directory of its own, because setting a data source deletes the PNG files found there.
    testsupport::TempDir cap;
    EXPECT_EQ(TavoSetDataSource("doc.json", "", cap.path(), false, false), 0);
    EXPECT_EQ(TavoGetPlayerState(), _INITED);
    EXPECT_EQ(TavoGetDuration(), 0);
    TavoPlay(false);
    EXPECT_EQ(TavoGetPlayerState(), _PLAY);
    // A seek during play ends in _PAUSE, so TavoResume has to come before TavoPause can take
    // effect again.
    EXPECT_EQ(TavoSeek(1000), 0);
    EXPECT_EQ(TavoGetPlayerState(), _PAUSE);
    TavoResume();
    EXPECT_EQ(TavoGetPlayerState(), _PLAY);
    TavoPause();
    EXPECT_EQ(TavoGetPlayerState(), _PAUSE);
    TavoStop();
    EXPECT_EQ(TavoGetPlayerState(), _IDLE);
    StagePlayerController::getInstance()->resetForTest();
}

TEST(TavoInterface, SetDataSourceEmptiesScreenshotDirectoryOfPngs) {
    testsupport::TempDir cap;
    testsupport::writeFile(cap.file("shot1.png"), "png");
    testsupport::writeFile(cap.file("notes.txt"), "txt");
    TavoSetDataSource("", "{}", cap.path(), false, false);
    EXPECT_FALSE(std::filesystem::exists(cap.file("shot1.png")));
    EXPECT_TRUE(std::filesystem::exists(cap.file("notes.txt")));
    StagePlayerController::getInstance()->resetForTest();
}
