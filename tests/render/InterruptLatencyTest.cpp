// Ctrl-C ends a render at once, whatever it is doing: here, after its frames, while the
// merged track of a ten-minute film is encoded (several seconds of work when not stopped).
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

TEST(InterruptLatencyTest, CtrlCDuringTheSoundEndsTheRenderWithinASecondOrTwo) {
    const testsupport::TempDir dir;
    writeToneWav(dir.file("tone.wav"), 1000, 440, 8000);
    writeSolidPng(dir.file("red.png"), 16, 16, 255, 0, 0);
    // The effect repeats over the whole film, so the track is ten minutes of tone.
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "tone.wav", "start_time": 0, "duration": 1000, "type": 1},
                {"source": "tone.wav", "start_time": 0, "duration": 600000, "type": 2}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 600000, "source": "red.png", "id": 10, "private": {}}]})");
    RunningTavo tavo({"render", dir.file("story.json"), "--no-title", "--no-tail", "--size", "64x36", "--fps", "1",
                      "--progress", "json", "-o", dir.file("film.mp4")},
                     dir.file("err"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testsupport::readFile(dir.file("err")).find("{\"frame\":600,") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto interrupted = std::chrono::steady_clock::now();
    tavo.signal(SIGINT);
    EXPECT_EQ(tavo.wait(), 130) << testsupport::readFile(dir.file("err"));
    const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    // A second is the aim; the bound leaves room for a loaded machine.
    EXPECT_LT(stopSeconds, 2.0);
    EXPECT_FALSE(fileExists(dir.file("film.mp4")));
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"err", "red.png", "story.json", "tone.wav"}));
}

}  // namespace
