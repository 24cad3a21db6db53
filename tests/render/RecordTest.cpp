#include <cmath>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

TEST(RecordTest, RecordsInRealTimeWithFramesAtTheirPlayTimeAndTheMergedSound) {
    const testsupport::TempDir story;
    writeSolidPng(story.file("red.png"), 64, 64, 255, 0, 0);
    writeToneWav(story.file("music.wav"), 3000, 440, 6000);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "music.wav", "start_time": 0, "duration": 3000, "type": 0}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 3000, "source": "red.png", "id": 10, "private": {}}]})");
    const TavoRun run = runTavo({"record", story.file("story.json"), "-o", story.file("rec.mp4"), "--size", "320x180",
                                 "--no-tail", "--progress", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("{\"frame\":3000,\"frames\":3000"), std::string::npos) << run.err;
    EXPECT_EQ(decodeWithFfmpeg(story.file("rec.mp4")), 0);

    std::vector<long long> stampsMs;
    for (const std::string& value : ffprobe(story.file("rec.mp4"), "packet=pts_time", "v")) {
        stampsMs.push_back(std::llround(std::stod(value) * 1000));
    }
    std::sort(stampsMs.begin(), stampsMs.end());
    // About 15 a second at 30 frames a second: the recorder takes one frame per 54 ms.
    ASSERT_GT(stampsMs.size(), 35u);
    EXPECT_LT(stampsMs.size(), 60u);
    EXPECT_EQ(stampsMs.front(), 0);
    // The frame after play time 0 is always taken; from then on the gate holds.
    for (size_t i = 2; i < stampsMs.size(); ++i) EXPECT_GE(stampsMs[i] - stampsMs[i - 1], 54) << i;
    EXPECT_LE(stampsMs.back(), 3000);

    const std::vector<std::string> audio = ffprobe(story.file("rec.mp4"), "stream=codec_name,channels,duration", "a");
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0], "aac");
    EXPECT_EQ(audio[1], "1");
    EXPECT_NEAR(std::stod(audio[2]), 3.0, 0.03);
    // The source WAV is not consumed by the merge (it works on twins), nor the picture by the screenshot cleanup.
    EXPECT_TRUE(fileExists(story.file("music.wav")));
    EXPECT_TRUE(fileExists(story.file("red.png")));
}

}  // namespace
