/*
 * Checks how file names turn into paths and how whole files are read, using temporary directories.
 * The tests share one FileUtils instance, and one of them moves the process's working directory,
 * so the settings they change are put back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/platform/FileUtils.h"
#include "support/TestSupport.h"

using engine::FileUtils;

class FileUtilsTest : public ::testing::Test {
protected:
    void TearDown() override { FileUtils::getInstance()->setSearchPaths({}); }
    FileUtils* files = FileUtils::getInstance();
};

TEST_F(FileUtilsTest, RelativeNamesResolveThroughSearchPathsInOrderThenTheWorkingDirectory) {
    testsupport::TempDir first, second, cwd;
    testsupport::writeFile(second.file("a.png"), "second");
    testsupport::writeFile(first.file("b.png"), "first b");
    testsupport::writeFile(second.file("b.png"), "second b");
    testsupport::writeFile(cwd.file("c.png"), "cwd");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    // From here to the chdir back only EXPECT is used, so a failed check can't leave the process
    // in the temporary directory.
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);

    std::string noSlash = first.path().substr(0, first.path().size() - 1);
    files->setSearchPaths({noSlash});  // the slash is added
    files->addSearchPath(second.path());
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{first.path(), second.path()}));
    EXPECT_EQ(files->fullPathForFilename("a.png"), second.file("a.png"));
    // Both directories hold b.png; the path listed first wins.
    EXPECT_EQ(files->fullPathForFilename("b.png"), first.file("b.png"));
    EXPECT_EQ(files->fullPathForFilename("c.png"), cwd.file("c.png"));
    EXPECT_EQ(files->fullPathForFilename("missing.png"), "");
    // An absolute name comes back unchecked, even with no file there, while an unresolved relative
    // one gives an empty string.
    EXPECT_EQ(files->fullPathForFilename("/abs/missing.png"), "/abs/missing.png");
    EXPECT_EQ(files->fullPathForFilename(""), "");
    EXPECT_TRUE(files->isFileExist("b.png"));
    EXPECT_FALSE(files->isFileExist("missing.png"));
    EXPECT_FALSE(files->isFileExist(first.path()));  // a directory is not a file
    EXPECT_EQ(files->getStringFromFile("b.png"), "first b");
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FileUtilsTest, WholeFilesReadAsBytesAndWritablePathIsKept) {
    testsupport::TempDir dir;
    // The explicit length is needed because the first byte is zero.
    const std::string bytes("\x00\x01\xff text", 8);
    testsupport::writeFile(dir.file("data.bin"), bytes);
    std::vector<unsigned char> data = files->getDataFromFile(dir.file("data.bin"));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_TRUE(files->getDataFromFile(dir.file("none")).empty());
    EXPECT_EQ(files->getStringFromFile(dir.file("none")), "");

    const std::string before = files->getWritablePath();
    EXPECT_FALSE(before.empty());
    files->setWritablePath(dir.path());
    EXPECT_EQ(files->getWritablePath(), dir.path());
    // TearDown() resets only the search paths, so this has to be restored here.
    files->setWritablePath(before);
}
