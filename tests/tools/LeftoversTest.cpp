// What a run leaves behind: nothing after a reader closed its pipe, and nothing of an earlier
// run of this machine that was killed, while what belongs to others stays.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/TestSupport.h"

namespace {

std::string host() { return testsupport::hostName(); }

void makeAged(const std::string& path, bool folder) {
    if (folder) std::filesystem::create_directory(path);
    else testsupport::writeFile(path, "left by a killed run");
    testsupport::ageBy(path, 120);
}

// `tavo mp3 … /dev/stdout | head -c 100`: the reader goes after 100 bytes of a longer file.
TEST(Leftovers, ABrokenPipeIsAWriteErrorThatLeavesNoScratchFile) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    tooltest::writeWav(dir.file("in.wav"), 20000);
    // In a script of its own, so that no shell in between reads the quotes or the variables.
    testsupport::writeFile(dir.file("pipe.sh"), "TMPDIR='" + dir.file("tmp") + "' '" TAVO_PROGRAM "' mp3 '" +
                                                    dir.file("in.wav") + "' /dev/stdout 2>'" + dir.file("err") +
                                                    "' | head -c 100 >/dev/null\nexit ${PIPESTATUS[0]}\n");
    const int status = std::system(("bash '" + dir.file("pipe.sh") + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(testsupport::readFile(dir.file("err")).find("cannot write /dev/stdout: Broken pipe"), std::string::npos)
        << testsupport::readFile(dir.file("err"));
    EXPECT_TRUE(tooltest::namesIn(dir.file("tmp")).empty());
}

TEST(Leftovers, WhatKilledRunsOfThisMachineLeftIsRemovedAtTheStart) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    std::filesystem::create_directory(dir.file("out"));
    tooltest::writeWav(dir.file("in.wav"), 500);
    const std::string dead = std::to_string(testsupport::deadPid());
    const std::string otherHost = "tavo-farm-7";
    // Beside the output (the hidden temporary file) and in TMPDIR (a device's scratch folder).
    makeAged(dir.file("out/.tavo-" + host() + "-" + dead + "-Ab3dEf"), false);
    makeAged(dir.file("out/.tavo-" + otherHost + "-" + dead + "-Ab3dEf"), false);
    makeAged(dir.file("tmp/tavo-out-" + host() + "-" + dead + "-Xy7zW1"), true);
    makeAged(dir.file("tmp/tavo-out-" + otherHost + "-" + dead + "-Xy7zW1"), true);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    const tooltest::Run toFile = tooltest::tavo({"mp3", dir.file("in.wav"), dir.file("out/in.mp3")});
    const tooltest::Run toDevice = tooltest::tavo({"mp3", dir.file("in.wav"), "/dev/null"});
    unsetenv("TMPDIR");
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toDevice.status, 0) << toDevice.err;
    EXPECT_EQ(tooltest::namesIn(dir.file("out")),
              (std::vector<std::string>{".tavo-" + otherHost + "-" + dead + "-Ab3dEf", "in.mp3"}));
    EXPECT_EQ(tooltest::namesIn(dir.file("tmp")),
              (std::vector<std::string>{"tavo-out-" + otherHost + "-" + dead + "-Xy7zW1"}));
}

}  // namespace
