#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/TestSupport.h"

using tooltest::namesIn;
using tooltest::tavo;

namespace {

class OutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
        wav = dir.file("a.wav");
        tooltest::writeWav(wav, 1000);
        original = testsupport::readFile(wav);
    }

    testsupport::TempDir dir;
    std::string wav;
    std::string original;
};

TEST_F(OutputSafety, AnOutputThatIsAnInputIsRefusedWhateverItsSpelling) {
    ASSERT_EQ(link(wav.c_str(), dir.file("hard.wav").c_str()), 0);
    ASSERT_EQ(symlink(wav.c_str(), dir.file("soft.wav").c_str()), 0);
    const std::string other = dir.file("other.wav");
    tooltest::writeWav(other, 500);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"mp3", {"mp3", wav, wav}},
        {"mp3 through ./ and ..", {"mp3", wav, dir.path() + "./sub/../a.wav"}},
        {"mp3 through a hard link", {"mp3", wav, dir.file("hard.wav")}},
        {"resample through a symbolic link", {"resample", wav, dir.file("soft.wav"), "--rate", "8000", "--channels", "1"}},
        {"resample --mp3", {"resample", wav, dir.file("o.wav"), "--rate", "8000", "--channels", "1", "--mp3", wav}},
        {"mix over a track", {"mix", "--music", other + "@0", "--voice", wav + "@0", "--length", "1000", wav}},
    };
    std::filesystem::create_directory(dir.file("sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("same file"), std::string::npos) << run.err;
        EXPECT_EQ(testsupport::readFile(wav), original);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
}

TEST_F(OutputSafety, AFailedCommandLeavesTheExistingOutputAndNoTemporaryFile) {
    const std::string out = dir.file("out.mp3");
    testsupport::writeFile(out, "keep me");
    const std::string broken = dir.file("broken.wav");
    testsupport::writeFile(broken, "RIFF....WAVEjunk");
    tooltest::writeWavDeclaring(dir.file("zero.wav"), 0);
    const std::vector<std::vector<std::string>> failing = {
        {"mp3", broken, out},
        {"mp3", dir.file("zero.wav"), out},
        {"mp3", dir.file("missing.wav"), out},
        {"resample", broken, out, "--rate", "8000", "--channels", "1"},
        {"mix", "--music", broken + "@0", "--length", "1000", out},
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto run = tavo(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(testsupport::readFile(out), "keep me");
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "broken.wav", "out.mp3", "zero.wav"}));

    // A failed new output leaves nothing at all: no 0-byte or header-only file.
    EXPECT_EQ(tavo({"resample", broken, dir.file("new.wav"), "--rate", "8000", "--channels", "1"}).status, 1);
    EXPECT_EQ(tavo({"mp3", broken, dir.file("new.mp3")}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.mp3")));
}

TEST_F(OutputSafety, AWriteThatFailsMidwayKeepsTheOldOutputsAndSaysWhy) {
    // Every result of six seconds needs more than the 32 KiB a file may grow to here.
    const std::string input = dir.file("long.wav");
    tooltest::writeWav(input, 6000);
    const std::string out = dir.file("out.bin");
    testsupport::writeFile(out, "keep me");
    testsupport::writeFile(dir.file("long_change.wav"), "keep me");
    const std::vector<std::vector<std::string>> failing = {
        {"mp3", input, out},
        {"resample", input, out, "--rate", "8000", "--channels", "1"},
        {"resample", input, dir.file("new.wav"), "--rate", "8000", "--channels", "1", "--mp3", out},
        {"mix", "--music", input + "@0", "--length", "6000", out},
        {"voice-change", input},
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto run = tavo(args, "", 120, 32 * 1024);
        EXPECT_EQ(run.status, 1);
        // mp3 and resample write the output themselves and give the system's reason; mix and
        // voice-change learn of the failure from the library, whose reason is in the log (-v).
        const bool writesItself = args[0] == "mp3" || args[0] == "resample";
        EXPECT_NE(run.err.find(writesItself ? "File too large" : "run with -v for the reason"), std::string::npos)
            << run.err;
        EXPECT_EQ(testsupport::readFile(out), "keep me");
        EXPECT_EQ(testsupport::readFile(dir.file("long_change.wav")), "keep me");
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "long.wav", "long_change.wav", "out.bin"}));
    }
}

TEST_F(OutputSafety, ASuccessfulRunReplacesTheOutputAndKeepsItsPermissions) {
    const std::string out = dir.file("out.mp3");
    testsupport::writeFile(out, "old");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const auto run = tavo({"mp3", wav, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "out.mp3"}));
}

TEST_F(OutputSafety, ADirectoryIsRefusedAndADeviceIsWrittenInPlaceWithItsErrors) {
    const std::string full = testsupport::fullDevice();
    if (full.empty()) GTEST_SKIP() << "/dev/full is not the full device here";
    std::filesystem::create_directory(dir.file("empty"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {"mix into a directory", {"mix", "--music", wav + "@0", "--length", "1000", dir.file("empty")}, "is a directory"},
        {"mp3 into a directory", {"mp3", wav, dir.file("empty")}, "is a directory"},
        {"mix into /dev/full", {"mix", "--music", wav + "@0", "--length", "1000", full}, "No space left on device"},
        {"mp3 into /dev/full", {"mp3", wav, full}, "No space left on device"},
        {"resample into /dev/full", {"resample", wav, full, "--rate", "8000", "--channels", "1"},
         "No space left on device"},
        {"resample --mp3 /dev/full",
         {"resample", wav, dir.file("r.wav"), "--rate", "8000", "--channels", "1", "--mp3", full},
         "No space left on device"},
        {"mp3 over a file of /proc", {"mp3", wav, "/proc/version"}, "cannot write /proc/version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("empty")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("empty")));
    EXPECT_TRUE(std::filesystem::is_character_file(full));
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.wav")));  // no output of a run that failed
}

TEST_F(OutputSafety, AFileNameTheSystemRefusesIsAFailureNotACrash) {
    const std::string longName = dir.file(std::string(300, 'x') + ".pcm");
    // Its results' names are longer than a file name may be.
    const std::string longVoice = dir.file(std::string(246, 'z') + ".wav");
    tooltest::writeWav(longVoice, 200);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"mix", "--music", wav + "@0", "--voice", wav + "@100", "--length", "1000", longName},
             {"mix", "--music", dir.file(std::string(300, 'y') + ".wav") + "@0", "--length", "1000", dir.file("o.pcm")},
             {"mp3", wav, longName},
             {"voice-change", longVoice}}) {
        SCOPED_TRACE(args[0]);
        const auto run = tavo(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
    }
}

}  // namespace
