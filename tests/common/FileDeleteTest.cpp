/*
 * Exercises recursive deletion by file name on real directory trees, then the small path helpers
 * beside it. Each test builds its tree in a fresh temporary directory whose path ends in a slash,
 * which is why names are simply appended to it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestSupport.h"
#include "common/FileDelete.h"

namespace fs = std::filesystem;

TEST(FileDelete, DeletesBySubstringAndRemovesEmptyDirectories) {
    testsupport::TempDir dir;
    const std::string root = dir.path();
    // "a.png.bak" holds ".png" in the middle, so its removal shows that the match is by substring
    // and not by ending.
    for (const char* name : {"a.png", "a.png.bak", "a.jpg"}) testsupport::writeFile(root + name, "x");
    fs::create_directories(root + "shots/empty");
    testsupport::writeFile(root + "shots/b.png", "x");
    fs::create_directories(root + "keep");
    testsupport::writeFile(root + "keep/notes.txt", "x");
    testsupport::writeFile(root + "target.png", "x");
    // The link's target is deleted too, so the check below uses is_symlink, which looks at the
    // link itself; exists would follow it and report false.
    ASSERT_EQ(symlink((root + "target.png").c_str(), (root + "link.png").c_str()), 0);

    FileDelete::delSpecSuffixFiles(".png", root);

    EXPECT_FALSE(fs::exists(root + "a.png"));
    EXPECT_FALSE(fs::exists(root + "a.png.bak"));
    EXPECT_FALSE(fs::exists(root + "target.png"));
    EXPECT_TRUE(fs::exists(root + "a.jpg"));
    EXPECT_FALSE(fs::exists(root + "shots"));  // emptied, then removed
    EXPECT_TRUE(fs::exists(root + "keep/notes.txt"));
    EXPECT_TRUE(fs::is_symlink(root + "link.png"));  // links are neither files nor directories
}

TEST(FileDelete, DotMatchesEverythingAndEmptyArgumentsDoNothing) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("x"), "1");
    FileDelete::delSpecSuffixFiles("", dir.path());
    FileDelete::delSpecSuffixFiles(".png", "");
    EXPECT_TRUE(fs::exists(dir.file("x")));
    // A name without a dot goes too, while the starting directory itself stays.
    FileDelete::delAllFiles(dir.path());
    EXPECT_FALSE(fs::exists(dir.file("x")));
    EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(FileDelete, Predicates) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("f"), "1");
    EXPECT_TRUE(FileDelete::isFile(dir.file("f")));
    EXPECT_FALSE(FileDelete::isDir(dir.file("f")));
    EXPECT_TRUE(FileDelete::isDir(dir.path()));
    EXPECT_FALSE(FileDelete::isFile(dir.file("missing")));
    EXPECT_TRUE(FileDelete::isSpecialDir("."));
    EXPECT_TRUE(FileDelete::isSpecialDir(".."));
    EXPECT_FALSE(FileDelete::isSpecialDir("..."));
    std::string full;
    FileDelete::getFullPath("/a/", "b", full);
    EXPECT_EQ(full, "/a/b");
}
