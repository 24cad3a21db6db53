#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "common/TempName.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ageBy;

std::string host() { return testsupport::hostName(); }
std::string deadPidText() { return std::to_string(testsupport::deadPid()); }

TEST(TempName, NamesCarryTheHostAndTheProcess) {
    EXPECT_EQ(tempNamePattern(".tavo-"), ".tavo-" + host() + "-" + std::to_string(getpid()) + "-XXXXXX");
}

// Only what a process of this machine left when it died, and not just now, is removed.
TEST(TempName, OnlyStaleLeftoversOfThisHostAreRemoved) {
    const testsupport::TempDir dir;
    const std::string dead = deadPidText();
    const std::string me = std::to_string(getpid());
    struct Case {
        std::string name;
        bool folder;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {"tavo-wav-" + host() + "-" + dead + "-a1B2c3", true, 120, true},
        {"tavo-wav-" + host() + "-" + dead + "-d4E5f6", false, 120, true},
        {"tavo-wav-" + host() + "-" + dead + "-fresh1", true, 10, false},       // maybe being made
        {"tavo-wav-" + host() + "-" + me + "-alive1", true, 120, false},        // its process runs
        {"tavo-wav-other.host-" + dead + "-else01", true, 120, false},          // another machine's
        {"tavo-shots-" + host() + "-" + dead + "-role01", true, 120, false},    // another prefix
        {"tavo-wav-" + host() + "-" + dead, true, 120, false},                  // not a name of ours
        {"tavo-wav-" + host() + "-x" + dead + "-bad001", true, 120, false},
        {"mine.wav", false, 120, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.folder) {
            ASSERT_TRUE(std::filesystem::create_directory(path));
            testsupport::writeFile(path + "/inside.wav", "x");
        } else {
            testsupport::writeFile(path, "x");
        }
        ageBy(path, c.ageSeconds);
    }
    removeStaleTemps(dir.path(), "tavo-wav-");
    for (const Case& c : cases) EXPECT_NE(std::filesystem::exists(dir.file(c.name)), c.removed) << c.name;
}

}  // namespace
