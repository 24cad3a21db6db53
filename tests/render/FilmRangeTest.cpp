/*
 * Checks that a film can be rendered in pieces and put together again. The suite renders one story
 * whole, then range() renders spans of frames and sound() the track alone, and "tavo join" makes
 * them one film to compare with the whole one. The other tests give join and render ranges that do
 * not fit and look at the exit status, the message and the absence of an output file. All tests
 * share one folder, so each output needs a name of its own.
 */
#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

constexpr int kFps = 15;

// Zero-padded to six digits so that names sort in frame order. The number is the frame's place in
// the whole film, also in a range's folder: the range 31:32 holds 000031.png.
std::string frameName(long long frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "%06lld.png", frame);
    return name;
}

// A 6 s story whose every frame differs (a moving test clip of twice the film's rate, so
// each frame shows a picture of its own), with music and a voice;
// rendered whole once (film, frames), then in ranges.
class FilmRangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDir = new testsupport::TempDir();
        ASSERT_EQ(std::system(("/usr/bin/ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=160x90:r=30:d=6 "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -threads 1 '" +
                               sDir->file("clip.mp4") + "'")
                                  .c_str()),
                  0);
        writeToneWav(sDir->file("music.wav"), 6000, 440, 6000);
        writeToneWav(sDir->file("voice.wav"), 800, 1000, 12000);
        // The last element, at 2000 ms, starts the credits, and these last 4000 ms: 6000 ms in
        // all, or 90 frames at 15 fps.
        testsupport::writeFile(sDir->file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
          "audio": [{"source": "music.wav", "start_time": 0, "duration": 6000, "type": 0, "volume": 50},
                    {"source": "voice.wav", "start_time": 2500, "duration": 800, "type": 1, "volume": 100}],
          "sprite": [{"type": 7, "start_time": 0, "duration": 1000, "source": "", "id": 3, "private": {"scale": 1.0}},
                     {"type": 10, "start_time": 0, "duration": 6000, "source": "clip.mp4", "id": 10},
                     {"type": 8, "start_time": 2000, "duration": 100, "source": "", "id": 12}]})");
        const TavoRun whole = runTavo(args({"-o", sDir->file("whole.mp4"), "--frames", sDir->file("whole")}));
        ASSERT_EQ(whole.status, 0) << whole.err;
    }
    static void TearDownTestSuite() { delete sDir; }

    // Size and rate are the same for every render of the suite, as the pieces have to match the
    // whole film; what a test adds comes after them.
    static std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> all{"render", sDir->file("story.json"), "--size", "320x180", "--fps",
                                     std::to_string(kFps), "--quiet"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // Renders the frames from first up to, but not including, end. Returns the film's path; its
    // PNG folder has the same path without ".mp4", which the join test relies on.
    static std::string range(long long first, long long end) {
        const std::string name = "range-" + std::to_string(first) + "-" + std::to_string(end);
        const TavoRun run = runTavo(args({"--frame-range", std::to_string(first) + ":" + std::to_string(end), "-o",
                                          sDir->file(name + ".mp4"), "--frames", sDir->file(name)}));
        EXPECT_EQ(run.status, 0) << run.err;
        return sDir->file(name + ".mp4");
    }
    // Rendered by the first test that asks and reused afterwards, so each test can also run alone.
    static std::string sound() {
        const std::string path = sDir->file("sound.m4a");
        if (!fileExists(path)) {
            const TavoRun run = runTavo(args({"--sound-only", path}));
            EXPECT_EQ(run.status, 0) << run.err;
        }
        return path;
    }

    // Lives from SetUpTestSuite to TearDownTestSuite; the static helpers use it and must not be
    // called outside that time.
    static testsupport::TempDir* sDir;
};
testsupport::TempDir* FilmRangeTest::sDir = nullptr;

constexpr long long kFrames = 6000 * kFps / 1000;

TEST_F(FilmRangeTest, RangesHoldTheWholeRendersFramesAndJoinIntoItsFilm) {
    // Each span starts where the one before ended, from 0 to 90, and {31, 32} is a range of a
    // single frame.
    const std::vector<std::pair<long long, long long>> spans{{0, 31}, {31, 32}, {32, 70}, {70, kFrames}};
    std::vector<std::string> joinArgs{"join"};
    for (const auto& [first, end] : spans) {
        const std::string film = range(first, end);
        joinArgs.push_back(film);
        // Pictures alone, starting with a key frame.
        EXPECT_EQ(ffprobe(film, "stream=codec_type"), std::vector<std::string>{"video"});
        // ffprobe's flags begin with K for a key frame. A range has to start with one, since its
        // pictures cannot refer to those of another file.
        EXPECT_EQ(ffprobe(film, "packet=flags", "v:0").at(0).substr(0, 1), "K");
        const std::string frames = film.substr(0, film.size() - 4);
        // Counted before the comparison, which would not notice frames beyond the range.
        ASSERT_EQ(listDir(frames).size(), size_t(end - first));
        for (long long frame = first; frame < end; ++frame) {
            ASSERT_EQ(testsupport::readFile(frames + "/" + frameName(frame)),
                      testsupport::readFile(sDir->file("whole/" + frameName(frame))))
                << "frame " << frame;
        }
    }
    joinArgs.insert(joinArgs.end(), {"--sound", sound(), "-o", sDir->file("joined.mp4")});
    const TavoRun join = runTavo(joinArgs);
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.err, "");

    const std::string joined = sDir->file("joined.mp4");
    const std::string whole = sDir->file("whole.mp4");
    EXPECT_EQ(ffprobe(joined, "stream=codec_type"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_EQ(ffprobe(joined, "packet=pts", "v:0").size(), size_t(kFrames));
    EXPECT_EQ(decodeWithFfmpeg(joined), 0);
    // Copies the sound packets out without decoding them, so the comparison is of the encoded
    // bytes: join must not encode the track again.
    const auto audioBytes = [](const std::string& film) {
        return commandOutput("/usr/bin/ffmpeg -v error -i '" + film + "' -map 0:a -c copy -f data -");
    };
    EXPECT_EQ(audioBytes(joined), audioBytes(whole));
    EXPECT_EQ(ffprobe(joined, "format=duration"), ffprobe(whole, "format=duration"));
}

TEST_F(FilmRangeTest, JoinRefusesRangesThatDoNotMakeOneFilm) {
    const std::string head = range(0, 40);
    const std::string tail = range(40, kFrames);
    const std::string overlapping = range(30, kFrames);
    const std::string other = sDir->file("other.mp4");
    // Covers the same frames as tail, so that its different --crf is the one thing join can object
    // to.
    ASSERT_EQ(runTavo(args({"--frame-range", "40:" + std::to_string(kFrames), "--crf", "30", "-o", other})).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> ranges;
        const char* says;
    };
    // Each case breaks one rule. In the overlap, head ends at frame 40 while the next range starts
    // at 30; in the gap, nothing follows frame 39.
    for (const Case& c : {Case{"a gap", {head}, "the film's end is missing"},
                          Case{"an overlap", {head, overlapping}, "ends before frame 40"},
                          Case{"out of order", {tail, head}, "not at the film's start"},
                          Case{"other settings", {head, other}, "other settings"},
                          Case{"a whole film", {sDir->file("whole.mp4")}, "is not a range film"}}) {
        std::vector<std::string> joinArgs{"join"};
        joinArgs.insert(joinArgs.end(), c.ranges.begin(), c.ranges.end());
        joinArgs.insert(joinArgs.end(), {"--sound", sound(), "-o", sDir->file("refused.mp4")});
        const TavoRun run = runTavo(joinArgs);
        // A refused join exits with 1; the wrong options in the next test exit with 2.
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_FALSE(fileExists(sDir->file("refused.mp4"))) << c.what;
    }
}

TEST_F(FilmRangeTest, RangeOptionsOutsideTheFilmOrWithASpanAreUsageErrors) {
    struct Case {
        std::vector<std::string> extra;
        const char* says;
    };
    const std::string out = sDir->file("never.mp4");
    // The end is exclusive, so 0:90 would be the whole film and 0:91 is one too many; 10:10 holds
    // no frame at all.
    for (const Case& c : {Case{{"--frame-range", "0:91", "-o", out}, "past the film's end: it has 90 frames"},
                          Case{{"--frame-range", "10:10", "-o", out}, "FIRST:END"},
                          Case{{"--frame-range", "5", "-o", out}, "FIRST:END"},
                          Case{{"--frame-range", "0:10", "--from", "100", "-o", out}, "not with --from"},
                          Case{{"--sound-only", sDir->file("s.m4a"), "-o", out}, "not with -o"}}) {
        const TavoRun run = runTavo(args(c.extra));
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(out));
    }
}

}  // namespace
