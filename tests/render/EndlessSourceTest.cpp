// Sources that never end: a FIFO (which blocks whoever opens it until a writer comes) or a
// device like /dev/zero (whose reads never end) named as a sound, a picture, a GIF or a clip.
// Each is named and left out like a missing file, and the command finishes.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

// Runs tavo, killing it when it has not finished after `seconds`: 137 then says it hung.
int runWithin(const std::vector<std::string>& args, const std::string& errPath, int seconds) {
    RunningTavo tavo(args, errPath);
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!finished.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!finished.load()) tavo.signal(SIGKILL);
    });
    const int status = tavo.wait();
    finished.store(true);
    watchdog.join();
    return status;
}

TEST(EndlessSourceTest, FifosAndDevicesAreNamedAndLeftOut) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("media"));
    for (const char* name : {"music.mp3", "voice.wav", "bell.wav", "anim.gif", "clip.mp4", "pic.png"})
        ASSERT_EQ(mkfifo(dir.file(std::string("media/") + name).c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("media/zero.mp3").c_str()), 0);
    writeSolidPng(dir.file("red.png"), 64, 64, 255, 0, 0);
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "media/music.mp3", "start_time": 0, "duration": 1000, "type": 0},
                {"source": "media/zero.mp3", "start_time": 0, "duration": 1000, "type": 0},
                {"source": "media/voice.wav", "start_time": 100, "duration": 300, "type": 1},
                {"source": "media/bell.wav", "start_time": 200, "duration": 300, "type": 2}],
      "sprite": [{"type": 3, "start_time": 0, "duration": 1000, "source": "media/anim.gif", "id": 21, "private": {}},
                 {"type": 10, "start_time": 0, "duration": 1000, "source": "media/clip.mp4", "id": 22},
                 {"type": 2, "start_time": 0, "duration": 1000, "source": "media/pic.png", "id": 23, "private": {}},
                 {"type": 2, "start_time": 0, "duration": 1000, "source": "red.png", "id": 24, "private": {}}]})");
    // Named as found, beside the story.
    std::vector<std::string> named;
    for (const auto& [what, file] : std::vector<std::pair<std::string, std::string>>{
             {"music 1 (line 2)", "music.mp3"}, {"music 2 (line 3)", "zero.mp3"}, {"voice 3 (line 4)", "voice.wav"},
             {"effect 4 (line 5)", "bell.wav"}, {"gif 1 (id 21, line 6)", "anim.gif"}, {"video 2 (id 22, line 7)", "clip.mp4"},
             {"picture 3 (id 23, line 8)", "pic.png"}})
        named.push_back(what + ": " + dir.file("media/" + file) + " is not a regular file");
    const std::string story = dir.file("story.json");
    struct Case {
        const char* command;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"render", {"render", story, "--no-title", "--no-tail", "--size", "320x180", "--fps", "10", "--cfr", "--quiet",
                    "-o", dir.file("film.mp4"), "--pcm", dir.file("film.pcm")}},
        {"record", {"record", story, "--no-title", "--no-tail", "--size", "320x180", "--quiet", "-o", dir.file("rec.mp4")}},
        {"check", {"check", story}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string errPath = dir.file(std::string("err-") + c.command);
        ASSERT_EQ(runWithin(c.args, errPath, 60), 0) << testsupport::readFile(errPath);
        const std::string err = testsupport::readFile(errPath);
        for (const std::string& text : named)
            EXPECT_NE(err.find(std::string("tavo ") + c.command + ": warning: " + text), std::string::npos) << err;
        // Named once: not again as a sound that could not be decoded.
        EXPECT_EQ(err.find("sound left out"), std::string::npos) << err;
    }
    // The film is there, a picture a frame, with silence where the endless sounds would be.
    EXPECT_EQ(ffprobe(dir.file("film.mp4"), "stream=nb_frames", "v"), std::vector<std::string>{"10"});
    const std::vector<int16_t> pcm = readPcm(dir.file("film.pcm"));
    EXPECT_EQ(pcm.size(), 44100u);
    EXPECT_EQ(rms(pcm, 1, 0, 0, pcm.size()), 0);
}

}  // namespace
