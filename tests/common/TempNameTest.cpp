/*
 * Checks how temporary names are built from a prefix, the host, the process id and six random
 * characters, and which leftovers the two clean-up functions delete. Each clean-up test fills a
 * fresh folder with names that differ from a removable one in a single respect, backdates them,
 * runs the clean-up once and compares what still exists with the table.
 */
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
    const std::string own = host() + "-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(tempNamePattern(".tavo-"), ".tavo-" + own + "XXXXXX");
    const std::string name = randomTempName(".tavo-mix-");
    // The length is the prefix, host and pid part plus six random characters; the next check
    // compares all but those six.
    ASSERT_EQ(name.size(), std::string(".tavo-mix-").size() + own.size() + 6);
    EXPECT_EQ(name.compare(0, name.size() - 6, ".tavo-mix-" + own), 0) << name;
    EXPECT_NE(randomTempName(".tavo-mix-"), name);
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
        // The age is set last, because creating inside.wav renews the folder's modification time.
        ageBy(path, c.ageSeconds);
    }
    removeStaleTemps(dir.path(), "tavo-wav-");
    // Existing and removed have to be opposites, so one EXPECT_NE covers both the kept and the
    // deleted entries.
    for (const Case& c : cases) EXPECT_NE(std::filesystem::exists(dir.file(c.name)), c.removed) << c.name;
}

// Pending copies named after the file they become: found by what follows the marker.
TEST(TempName, StaleMarkedCopiesOfThisHostAreRemovedWhateverTheirName) {
    const testsupport::TempDir dir;
    const std::string dead = deadPidText();
    // The parent is a running process other than this one, so a copy is kept for any live pid and
    // not just for the caller's own.
    const std::string parent = std::to_string(getppid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".000007.png.part-" + host() + "-" + dead + "-a1B2c3", true},
        {"shot one.png.part-" + host() + "-" + dead + "-d4E5f6", true},
        {".000007.png.part-" + host() + "-" + parent + "-a1B2c3", false},  // its process runs
        {".000007.png.part-other.host-" + dead + "-a1B2c3", false},
        {".000007.png.part", false},
        {"000007.png", false},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(dir.file(c.name), "x");
        ageBy(dir.file(c.name), 120);
    }
    // The marker may stand anywhere in the name, and what follows it is judged by host and pid. A
    // name that ends at ".part" has neither and stays.
    removeStaleMarkedTemps(dir.path(), ".png.part-");
    for (const auto& c : cases) EXPECT_NE(std::filesystem::exists(dir.file(c.name)), c.removed) << c.name;
}

}  // namespace
