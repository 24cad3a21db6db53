// A full disk is a failure, not a silent film: when the sound's working files (WAV twins,
// the merge's layers and track) can't be written in TMPDIR, render and record fail with the
// file and the system's reason, and leave no film.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

// In the child only: TMPDIR becomes a file system of `bytes` (a tmpfs in a mount namespace of
// its own where that may be made), or else every file the run writes is limited to `bytes`.
struct FullTmpdir {
    std::string dir;
    size_t bytes;
    bool mounted = false;

    // Whether this machine lets a test mount (asked once, in a child of its own).
    static bool canMount(const std::string& dir) {
        const TavoRun probe = runTavo({"--version"}, [&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tavo-full", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
                _exit(99);
        });
        return probe.status == 0;
    }

    void operator()() const {
        setenv("TMPDIR", dir.c_str(), 1);
        if (mounted) {
            const std::string options = "size=" + std::to_string(bytes);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tavo-full", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
                _exit(99);
            return;
        }
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the run
    }
};

TEST(FullDiskTest, RenderAndRecordFailWhenTheSoundCannotBeWritten) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const bool mounted = FullTmpdir::canMount(dir.file("tmp"));
    // 3 s of music for a 3 s film: its twin holds 265 KB; the merge's layers and track as much each.
    writeToneWav(dir.file("music.wav"), 3000, 440, 8000);
    writeToneWav(dir.file("voice.wav"), 300, 660, 8000);
    writeSolidPng(dir.file("red.png"), 16, 16, 255, 0, 0);
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "music.wav", "start_time": 0, "duration": 3000, "type": 0},
                {"source": "voice.wav", "start_time": 500, "duration": 300, "type": 1}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 3000, "source": "red.png", "id": 10, "private": {}}]})");
    struct Case {
        const char* what;
        size_t bytes;  // what TMPDIR (or, without a mount, any file) may hold
        bool mountOnly;
    };
    const Case cases[] = {
        {"no room for the music's twin", 64 << 10, false},
        // The twins fit (265 + 26 KB); the merge's music layer does not.
        {"no room for the merge", 400 << 10, true},
    };
    const std::string reason = mounted ? "No space left on device" : "File too large";
    for (const char* command : {"render", "record"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.what);
            if (c.mountOnly && !mounted) continue;  // a per-file limit can't tell the twins from the layers
            const std::string film = dir.file(std::string(command) + ".mp4");
            std::vector<std::string> args{command, dir.file("story.json"), "--no-title", "--no-tail", "--size",
                                          "64x36", "--quiet", "-o", film};
            if (std::string(command) == "render") args.insert(args.end(), {"--fps", "5"});
            const TavoRun run = runTavo(args, FullTmpdir{dir.file("tmp"), c.bytes, mounted});
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("cannot write " + dir.file("tmp/")), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(": " + reason), std::string::npos) << run.err;
            EXPECT_FALSE(fileExists(film));
        }
    }
    // With room, the same story gives a film with its sound.
    const TavoRun run = runTavo({"render", dir.file("story.json"), "--no-title", "--no-tail", "--size", "64x36",
                                 "--fps", "5", "--quiet", "-o", dir.file("render.mp4"), "--pcm", dir.file("render.pcm")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> pcm = readPcm(dir.file("render.pcm"));
    EXPECT_GT(rms(pcm, 1, 0, 0, pcm.size()), 1000);
}

}  // namespace
