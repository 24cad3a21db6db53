// The render's outputs are sinks: each is handed every kept frame and the sound,
// and a failing one stops the render and makes the others take back what they wrote.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TavoProgram.h"
#include "model/ScenarioDataSource.h"
#include "render/FilmRender.h"
#include "render/FrameSink.h"
#include "render/RenderProgress.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

// At 10 frames a second a frame lasts 100 ms, so the 1000 ms story has frames 0 to 9 and each
// frame goes with 44100 / 10 = 4410 samples of sound, without a remainder.
constexpr int kFps = 10;
constexpr int kWidth = 160;
constexpr int kHeight = 90;

// Red for 500 ms, then blue for 500 ms.
const char* const kStory = R"({"version": "1", "design_width": 960, "design_height": 540,
  "sprite": [
    {"type": 2, "start_time": 0, "duration": 500, "source": "red.png", "id": 10, "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
    {"type": 2, "start_time": 500, "duration": 500, "source": "blue.png", "id": 11, "private": {"locate": {"pos_x": 0, "pos_y": 0}}}]})";

// Notes what it is handed; fails its frame `failAt` when that is not -1.
class RecordingSink : public FrameSink {
public:
    // Frames are numbered from 0, so the default of -1 matches none and the sink takes everything.
    explicit RecordingSink(long long failAt = -1) : m_failAt(failAt) {}

    bool open(const FrameFormat& format, std::string&) override {
        opened = format;
        return true;
    }
    // The refusal comes before the frame is noted, so `frames` holds only what was taken. It is
    // tested against the frame's number in the film, not its kept index.
    bool writeVideo(FramePicture& picture, std::string& error) override {
        if (picture.frame == m_failAt) {
            error = "the test's sink is full";
            return false;
        }
        // One pixel is enough, as each picture is a single colour: row 45, column 80, at byte (45
        // x 160 + 80) x 4 = 29120 of the RGBA data. The loose bounds tell red from blue without
        // asking for exact values.
        const unsigned char* middle = picture.rgba() + (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
        frames.push_back({picture.frame, picture.keptIndex, picture.stampMicros, middle[0] > 200 && middle[2] < 50});
        return true;
    }
    bool wantsSound() const override { return true; }
    // Adds up over the calls, so the tests check the total and not how the sound is cut into
    // blocks.
    bool writeSound(const int16_t*, size_t count, std::string&) override {
        soundFrames += count;
        return true;
    }
    // Notes each call, so comparing the whole vector with a single flag checks both that the sink
    // was finished exactly once and what it was told.
    bool finish(bool failed, std::string&) override {
        finishes.push_back(failed);
        return true;
    }

    struct Frame {
        long long frame, keptIndex, stampMicros;
        bool red;
    };
    FrameFormat opened;
    std::vector<Frame> frames;
    size_t soundFrames = 0;
    std::vector<bool> finishes;

private:
    long long m_failAt;
};

// Sets up a one-second story in a directory of its own. Title and tail are off, since the frame
// and sound counts below hold only for a film of just the story.
class FrameSinkTest : public ::testing::Test {
protected:
    FrameSinkTest() {
        writeSolidPng(dir.file("red.png"), 960, 540, 255, 0, 0);
        writeSolidPng(dir.file("blue.png"), 960, 540, 0, 0, 255);
        testsupport::writeFile(dir.file("story.json"), kStory);
        options.storyPath = dir.file("story.json");
        options.width = kWidth;
        options.height = kHeight;
        options.fps = kFps;
        options.noTitle = true;
        options.noTail = true;
    }

    // The options hold plain pointers to the sinks, so a sink pushed by a test has to live until
    // this returns. The interrupt flag stays false: a render that stops early does so because of a
    // sink.
    RenderResult render() {
        RenderProgress quiet(ProgressStyle::Quiet, stderr, kFps);
        const std::atomic<bool> interrupted{false};
        return renderFilm(options, quiet, interrupted);
    }

    const testsupport::LogCapture quietLog;
    testsupport::TempDir dir;
    RenderOptions options;
};

TEST_F(FrameSinkTest, EverySinkIsHandedEveryKeptFrameWithItsStampAndTheWholeSound) {
    RecordingSink sink;
    options.sinks.push_back(&sink);
    // 200 ms is the start of frame 2, so the first two frames are left out.
    options.fromMs = 200;
    const RenderResult result = render();
    ASSERT_EQ(result.status, 0) << result.error;

    EXPECT_EQ(sink.opened.width, kWidth);
    EXPECT_EQ(sink.opened.height, kHeight);
    EXPECT_EQ(sink.opened.fps, kFps);
    EXPECT_EQ(sink.opened.audioChannels, 1);
    ASSERT_EQ(sink.frames.size(), 8u);  // frames 2 to 9
    for (size_t i = 0; i < sink.frames.size(); ++i) {
        const RecordingSink::Frame& frame = sink.frames[i];
        SCOPED_TRACE(frame.frame);
        EXPECT_EQ(frame.frame, static_cast<long long>(i) + 2);
        // The kept index restarts at 0 while the stamp stays on the film's own time: the first
        // frame handed over is number 2, index 0, at 200000 us. Frames 2 to 4 are red, 5 to 9
        // blue.
        EXPECT_EQ(frame.keptIndex, static_cast<long long>(i));
        EXPECT_EQ(frame.stampMicros, frame.frame * 100000);
        EXPECT_EQ(frame.red, frame.stampMicros < 500000);
    }
    // The film runs from 200 to 1000 ms, which makes 35280 samples of the one channel.
    EXPECT_EQ(sink.soundFrames, 44100u * 800 / 1000);  // from the first frame kept to the end
    EXPECT_EQ(sink.finishes, std::vector<bool>{false});
}

TEST_F(FrameSinkTest, AFailingSinkStopsTheRenderAndTheOthersTakeBackWhatTheyWrote) {
    const std::string frames = dir.file("frames");
    std::filesystem::create_directory(frames);
    testsupport::writeFile(dir.file("frames/000000.png"), "an earlier render's frame");
    // Takes frames 0, 1 and 2 and refuses 3, by which time the frames directory and the sound file
    // are outputs of the same render.
    RecordingSink failing(3);
    options.framesDir = frames;
    options.pcmPath = dir.file("film.pcm");
    options.sinks.push_back(&failing);
    const RenderResult result = render();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error, "the test's sink is full");
    EXPECT_EQ(failing.frames.size(), 3u);
    // The sound goes with the frames: that of the three frames taken, nothing after the failure.
    EXPECT_EQ(failing.soundFrames, 3u * 44100 / kFps);
    // The sink that failed is finished too, once, and told of the failure.
    EXPECT_EQ(failing.finishes, std::vector<bool>{true});
    // The frames written so far went again; the namesake they would have replaced stays.
    EXPECT_EQ(listDir(frames), std::vector<std::string>{"000000.png"});
    EXPECT_EQ(testsupport::readFile(dir.file("frames/000000.png")), "an earlier render's frame");
}

// A render killed while it wrote frames leaves them under pending names that say whose they are.
TEST_F(FrameSinkTest, PendingFramesAKilledRenderOfThisMachineLeftGoAtTheStart) {
    const std::string frames = dir.file("frames");
    std::filesystem::create_directory(frames);
    const std::string host = testsupport::hostName();
    // The names differ only in host and process, and all three files are aged alike, so those two
    // parts decide which one goes.
    const std::string deadLeft = ".000004.png.part-" + host + "-" + std::to_string(testsupport::deadPid()) + "-Ab3dEf";
    // The parent process is still there while the test runs, so this file belongs to a live
    // process.
    const std::string liveLeft = ".000004.png.part-" + host + "-" + std::to_string(getppid()) + "-Ab3dEf";
    // The process number is dead here, but that says nothing about a process on another host, so
    // the file has to stay.
    const std::string otherHostLeft = ".000004.png.part-tavo-farm-7-" + std::to_string(testsupport::deadPid()) + "-Ab3dEf";
    for (const std::string& name : {deadLeft, liveLeft, otherHostLeft}) {
        testsupport::writeFile(frames + "/" + name, "half a frame");
        testsupport::ageBy(frames + "/" + name, 120);
    }
    options.framesDir = frames;
    RecordingSink failing(3);  // the render's own pending frames go too when it fails
    options.sinks.push_back(&failing);
    EXPECT_EQ(render().status, 1);
    std::vector<std::string> expected{liveLeft, otherHostLeft};
    // Which of the two names comes first depends on this machine's host name, hence the sort at
    // run time.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(frames), expected);

    // The failing sink would refuse frame 3 again, so the second render runs without it.
    options.sinks.clear();
    const RenderResult result = render();
    ASSERT_EQ(result.status, 0) << result.error;
    // A dot sorts before a digit, so appending the frames after the two leftovers keeps `expected`
    // in order. The fixed "00000" prefix works for one-digit frames only.
    for (int frame = 0; frame < 10; ++frame) expected.push_back("00000" + std::to_string(frame) + ".png");
    EXPECT_EQ(listDir(frames), expected);
}

TEST_F(FrameSinkTest, TheStoryHandedToTheRenderIsPlayedWithoutReadingItsFileAgain) {
    options.story = ScenarioDataSource::readStory(options.storyPath, "", true, true);
    // With the file gone, a render that opened `storyPath` again could not succeed. The pictures
    // stay, as the story only names them.
    std::filesystem::remove(options.storyPath);
    RecordingSink sink;
    options.sinks.push_back(&sink);
    const RenderResult result = render();
    ASSERT_EQ(result.status, 0) << result.error;
    ASSERT_EQ(sink.frames.size(), 10u);
    EXPECT_TRUE(sink.frames.front().red);
    EXPECT_FALSE(sink.frames.back().red);
}

}  // namespace
