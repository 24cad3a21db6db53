/*
 * Checks how resolveSourcePath turns a document path and a source name into a usable path. The
 * test builds a docs and a work folder under a temporary root, moves the process into work, then
 * runs a table of cases. both.png sits in both folders and here.png in work alone, so each
 * expected path shows which folder answered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/SourcePath.h"
#include "support/TestSupport.h"

namespace {

// Runs the test from another folder and comes back.
class WorkingDirectory {
public:
    // The old folder is stored in the initialiser, before chdir changes it. EXPECT is used because
    // gtest's ASSERT macros return from the function, which a constructor cannot compile.
    explicit WorkingDirectory(const std::string& path) : m_previous(std::filesystem::current_path()) {
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~WorkingDirectory() {
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string m_previous;
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(SourcePath, TheDocumentFolderComesBeforeTheWorkingDirectory) {
    testsupport::TempDir root;
    const std::string docs = root.file("docs");
    const std::string work = root.file("work");
    ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    touch(docs + "/both.png");
    touch(work + "/both.png");
    touch(work + "/here.png");
    ASSERT_EQ(mkdir((docs + "/frames").c_str(), 0755), 0);
    // Declared after root, so it is destroyed first and the process leaves work before root is
    // destroyed.
    const WorkingDirectory cwd(work);
    const std::string story = docs + "/story.json";

    struct Case {
        const char* name;
        std::string document;
        std::string source;
        std::string expected;
    };
    // A hit in the working directory comes back as the relative name given, a hit beside the
    // document gets the docs prefix, and a miss gives an empty string.
    const Case cases[] = {
        {"beside the document", story, "both.png", docs + "/both.png"},
        {"a folder beside the document", story, "frames", docs + "/frames"},
        {"in the working directory", story, "here.png", "here.png"},
        {"nowhere", story, "gone.png", ""},
        {"absolute and present", story, work + "/here.png", work + "/here.png"},
        {"absolute and missing", story, docs + "/here.png", ""},
        {"document given as text", "", "both.png", "both.png"},
        {"document in the working directory", "story.json", "here.png", "here.png"},
        {"empty source", story, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveSourcePath(c.document, c.source), c.expected);
    }
}

}  // namespace
