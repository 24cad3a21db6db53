// What a run leaves behind: nothing after a reader closed its pipe, and nothing of an earlier
// run of this machine that was killed, while what belongs to others stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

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

// What `tavo ARGS...` had made when it was killed (SIGKILL) as soon as `folder` held an entry
// starting with `prefix`; `pid` is the killed program's.
struct KilledRun {
    pid_t pid = 0;
    std::vector<std::string> leftovers;  // the names in `folder` starting with `prefix`
};

KilledRun killOnceMade(const std::vector<std::string>& args, const std::string& folder, const std::string& prefix) {
    std::vector<std::string> words{TAVO_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    KilledRun run;
    run.pid = fork();
    if (run.pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0) _exit(126);
        alarm(60);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto made = [&] {
        run.leftovers.clear();
        for (const std::string& name : tooltest::namesIn(folder))
            if (name.compare(0, prefix.size(), prefix) == 0) run.leftovers.push_back(name);
        return !run.leftovers.empty();
    };
    int status = 0;
    while (!made() && waitpid(run.pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    made();
    return run;
}

// A killed run's scratch files say whose they are, so the next run in the same place removes them.
TEST(Leftovers, ScratchOfAKilledMixOrVoiceChangeGoesAtTheNextRun) {
    const testsupport::TempDir dir;
    for (const char* folder : {"tmp", "out", "takes"}) std::filesystem::create_directory(dir.file(folder));
    tooltest::writeWav(dir.file("voice.wav"), 10 * 60 * 1000);  // long enough to be caught at work
    tooltest::writeWav(dir.file("takes/take.wav"), 60 * 1000);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    const std::vector<std::string> mix{"mix", "--voice", dir.file("voice.wav") + "@0", "--length", "600000",
                                       dir.file("out/mix.pcm")};
    const std::vector<std::string> voiceChange{"voice-change", "--pitch", "3", dir.file("takes/take.wav")};
    struct Case {
        const std::vector<std::string>& args;
        std::string folder;  // where the scratch is made
        std::string prefix;
    };
    const Case cases[] = {
        {mix, dir.file("tmp"), "tavo-mix-"},         // the voices' copies
        {mix, dir.file("out"), ".tavo-mix-"},        // the merge's layers beside the output
        {voiceChange, dir.file("takes"), ".tavo-"},  // the folder the results are made in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const KilledRun killed = killOnceMade(c.args, c.folder, c.prefix);
        ASSERT_FALSE(killed.leftovers.empty()) << "the run ended before it made its scratch";
        const std::string own = c.prefix + host() + "-" + std::to_string(killed.pid) + "-";
        for (const std::string& name : killed.leftovers) {
            EXPECT_EQ(name.compare(0, own.size(), own), 0) << name;
            testsupport::ageBy(c.folder + "/" + name, 120);
        }
        const tooltest::Run again = tooltest::tavo(c.args);
        EXPECT_EQ(again.status, 0) << again.err;
        for (const std::string& name : tooltest::namesIn(c.folder))
            EXPECT_NE(name.compare(0, c.prefix.size(), c.prefix), 0) << name << " survived the next run";
    }
    unsetenv("TMPDIR");
}

}  // namespace
