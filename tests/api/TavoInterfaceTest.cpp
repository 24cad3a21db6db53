/*
 * Checks the exported player functions without starting the engine: the states that commands lead
 * to, and the screenshot folder cleanup done when a data source is set. Commands change the
 * reported state at once and also queue messages in StagePlayerController, which one test takes
 * out by hand. That controller is a singleton, so tests reset it to keep state and messages from
 * reaching the next one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TavoInterface.h"
#include "support/TestSupport.h"
#include "core/StagePlayerController.h"

namespace fs = std::filesystem;

TEST(TavoInterface, VersionIs112) { EXPECT_STREQ(TavoGetVersion(), "1.1.2"); }

TEST(TavoInterface, SeekRefusedBeforeDataSourceThenAccepted) {
    StagePlayerController::getInstance()->resetForTest();
    testsupport::LogCapture log;
    // Both forms of seek are refused until a data source is set; the log line shows that the
    // refused call was still recorded.
    EXPECT_EQ(TavoSeek(1000), -1);
    EXPECT_EQ(TavoSeekId(3), -1);
    EXPECT_TRUE(log.contains("TavoSeek seekId:3"));
    testsupport::TempDir cap;
    EXPECT_EQ(TavoSetDataSource("doc.json", "", cap.path(), false, false), 0);
    EXPECT_EQ(TavoGetPlayerState(), _INITED);
    // Nothing loads the document here, so the state is already INITED while the duration is still
    // 0.
    EXPECT_EQ(TavoGetDuration(), 0);
    TavoPlay(false);
    EXPECT_EQ(TavoGetPlayerState(), _PLAY);
    // An accepted seek leaves the player paused, so resume is needed to return to PLAY.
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

TEST(TavoInterface, ScreenshotCleanupDeletesOnlyPngFilesUnderTheFolder) {
    // Clears the message queue too, which the two getPlayMsg calls at the end rely on for their
    // order.
    StagePlayerController::getInstance()->resetForTest();
    testsupport::TempDir dir, outside;
    const std::string cap = dir.file("shots");  // no trailing "/"
    fs::create_directories(cap + "/old/deeper");
    // Here .png stands in the middle of the name, so neither this folder nor the photo in it may
    // go; empty.png below does end in it but is a folder.
    fs::create_directories(cap + "/photos.png.d");
    fs::create_directories(cap + "/empty.png");
    for (const char* name : {"/shot1.png", "/old/shot2.png", "/old/deeper/shot3.png"}) testsupport::writeFile(cap + name, "png");
    // Near misses: .png followed by more text, a longer extension, an ordinary photo and a text
    // file.
    const char* kept[] = {"/keep.png.txt", "/my.pngfile", "/photos.png.d/holiday.jpg", "/notes.txt"};
    for (const char* name : kept) testsupport::writeFile(cap + name, "keep");
    testsupport::writeFile(outside.file("elsewhere.png"), "png");
    // The links and the pipe have .png in their names but are not regular files. They must
    // survive, and the cleanup must not follow a link to the files outside.
    ASSERT_EQ(symlink(outside.file("elsewhere.png").c_str(), (cap + "/link.png").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (cap + "/linked.png.d").c_str()), 0);
    ASSERT_EQ(mkfifo((cap + "/pipe.png").c_str(), 0600), 0);

    EXPECT_EQ(TavoSetDataSource("doc.json", "{}", cap, false, false), 0);

    // The folder old held nothing but screenshots at both levels, so once they are deleted it is
    // empty and goes as well.
    for (const char* name : {"/shot1.png", "/old/shot2.png", "/old"}) EXPECT_FALSE(fs::exists(cap + name)) << name;
    EXPECT_FALSE(fs::exists(cap + "/empty.png"));  // a folder left empty goes too
    for (const char* name : kept) EXPECT_TRUE(fs::exists(cap + name)) << name;
    EXPECT_TRUE(fs::is_symlink(cap + "/link.png"));
    EXPECT_TRUE(fs::is_symlink(cap + "/linked.png.d"));
    EXPECT_TRUE(fs::exists(outside.file("elsewhere.png")));
    EXPECT_TRUE(fs::is_fifo(cap + "/pipe.png"));
    // Screenshots are named folder + name: the folder is handed on with its separator.
    StagePlayerController::getInstance()->getPlayMsg();  // the stop that precedes a new scenario
    // The cast gives null for any other message type, so the assertion also checks the queue
    // order.
    auto queued = std::dynamic_pointer_cast<SetDataSourceMsg>(StagePlayerController::getInstance()->getPlayMsg());
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->capPath, cap + "/");
    StagePlayerController::getInstance()->resetForTest();
}

TEST(TavoInterface, ScreenshotFolderThatIsTheRootIsRefused) {
    StagePlayerController::getInstance()->resetForTest();
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    // The link's own path does not look like the root, so the refusal has to come from where it
    // leads and not from comparing text.
    const std::string rootLink = dir.file("root");
    ASSERT_EQ(symlink("/", rootLink.c_str()), 0);
    TavoSetDataSource("doc.json", "{}", rootLink, false, false);
    // The message shows the folder with the separator added, hence the slash after rootLink.
    EXPECT_TRUE(log.contains("ERROR screenshot folder " + rootLink + "/ is the root of the file system: nothing deleted"));
    StagePlayerController::getInstance()->resetForTest();
}
