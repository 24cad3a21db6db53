/*
 * Runs the tavo program on small stories and checks what it writes: films, PNG frames, raw sound
 * and video, messages and exit statuses. FilmRenderTest renders one 6 s story once for the suite,
 * and its tests compare that output with the story's times or with further renders. The other
 * suites build a story of their own in a temporary folder, for spans of sound, moving pictures,
 * interrupts, containers and errors. Most expected numbers follow from 15 frames and 44100 samples
 * a second. The shared story folder must be left as it was found, because one test compares its
 * contents.
 */
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <filesystem>
#include <map>
#include <tuple>
#include <thread>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "render/FrameClock.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

// A frame lasts 66.67 ms, not a whole number of ms, so times and frame numbers are rounded in many
// places below.
constexpr int kFps = 15;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
// 44100 / 15 = 2940 exactly, with no remainder lost.
constexpr size_t kSamplesPerFrame = 44100 / kFps;

// A 6 s story: the title card (0-1500 ms, after the camera item), a red picture
// (0-1000), a blue one (1000-2000), a voice at 500 ms, and the credits, which
// start with the last element (the scene marker at 2000) and last 4000 ms.
const char* const kStory = R"({"version": "1", "design_width": 960, "design_height": 540,
  "playTitle": "T", "directorName": "D",
  "audio": [{"source": "voice.wav", "start_time": 500, "duration": 300, "type": 1, "volume": 100}],
  "sprite": [
    {"type": 7, "start_time": 0, "duration": 1000, "source": "", "id": 3, "private": {"scale": 1.0}},
    {"type": 2, "start_time": 0, "duration": 1000, "source": "red.png", "id": 10, "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
    {"type": 2, "start_time": 1000, "duration": 1000, "source": "blue.png", "id": 11, "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
    {"type": 8, "start_time": 2000, "duration": 100, "source": "", "id": 12}]})";
// 2000 ms up to the scene marker plus 4000 ms of credits; change it together with kStory.
constexpr long long kDurationMs = 6000;

// The frame on screen at that time, rounded down: 1000 ms gives 15, 1500 ms gives 22 and 933 ms
// gives 13, as frame 14 starts at 933.33 ms.
long long frameAt(long long ms) { return ms * kFps / 1000; }

// Six digits with leading zeros keep the names in frame order when a folder is listed by name.
std::string frameName(long long frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "%06lld.png", frame);
    return name;
}

// Puts the suite's size and rate before the test's own options. Tests that need another size or
// the default rate call runTavo directly.
std::vector<std::string> renderArgs(const std::string& story, std::vector<std::string> extra) {
    std::vector<std::string> args{"render", story, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                  "--fps", std::to_string(kFps)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Renders the story once for the whole suite (film, PNG frames, PCM) from a
// working directory that is not the story's folder.
class FilmRenderTest : public ::testing::Test {
protected:
    // The order matters: the story folder is filled first, then its contents are noted, and only
    // then does the program run, so that any change it makes to the folder shows.
    static void SetUpTestSuite() {
        sStoryDir = new testsupport::TempDir();
        sOutDir = new testsupport::TempDir();
        writeSolidPng(sStoryDir->file("red.png"), 960, 540, 255, 0, 0);
        writeSolidPng(sStoryDir->file("blue.png"), 960, 540, 0, 0, 255);
        // Silence, then the voice: its onset is where the sound starts.
        writeToneWav(sStoryDir->file("voice.wav"), 300, 1000, 12000);
        // Not in the story: the player empties its screenshot folder of pictures, which must not be this one.
        writeSolidPng(sStoryDir->file("keep.png"), 8, 8, 0, 255, 0);
        testsupport::writeFile(sStoryDir->file("story.json"), kStory);
        sStoryBefore = new std::vector<std::string>(folderContents(sStoryDir->path()));
        // The render's own temporary folders go here, to be seen gone afterwards.
        sTempDir = new testsupport::TempDir();
        // The value is copied because setenv may make getenv's pointer stale; afterwards tmp
        // itself is just tested for null, to tell an unset variable from an empty one.
        const char* const tmp = std::getenv("TMPDIR");
        const std::string savedTmp = tmp ? tmp : "";
        setenv("TMPDIR", sTempDir->path().c_str(), 1);
        // One run writes all four kinds of output, so the tests that compare them look at the same
        // render.
        sRun = new TavoRun(runTavo(renderArgs(sStoryDir->file("story.json"),
                                          {"-o", sOutDir->file("film.mp4"), "--frames", sOutDir->file("frames"),
                                           "--pcm", sOutDir->file("film.pcm"), "--yuv", sOutDir->file("film.yuv")})));
        // Put back at once, so that later runs do not leave their folders where the shared
        // render's are counted.
        if (tmp) setenv("TMPDIR", savedTmp.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    static void TearDownTestSuite() {
        delete sStoryBefore;
        delete sTempDir;
        delete sRun;
        delete sOutDir;
        delete sStoryDir;
    }
    // When the shared render failed, each test of the suite stops here with the program's messages
    // instead of failing later on missing files.
    void SetUp() override { ASSERT_EQ(sRun->status, 0) << sRun->err; }

    static Picture frame(long long index) { return readPng(sOutDir->file("frames/" + frameName(index))); }
    // White text pixels (titles, credits) in the middle of a frame.
    static int textPixels(const Picture& picture) {
        // Covers x 40 to 280 and y 0 to 135 of the 320 x 180 frame. Red and blue are far from
        // white in two channels, so the story's pictures do not count as text.
        return picture.countNear(kWidth / 8, 0, kWidth * 7 / 8, kHeight * 3 / 4, 255, 255, 255, 30);
    }

    // Each file's name and bytes.
    static std::vector<std::string> folderContents(const std::string& dir) {
        std::vector<std::string> contents;
        for (const std::string& name : listDir(dir)) contents.push_back(name + ":" + testsupport::readFile(dir + "/" + name));
        return contents;
    }

    static testsupport::TempDir* sStoryDir;
    static testsupport::TempDir* sOutDir;
    static TavoRun* sRun;
    static std::vector<std::string>* sStoryBefore;
    static testsupport::TempDir* sTempDir;
};
testsupport::TempDir* FilmRenderTest::sTempDir = nullptr;
std::vector<std::string>* FilmRenderTest::sStoryBefore = nullptr;
testsupport::TempDir* FilmRenderTest::sStoryDir = nullptr;
testsupport::TempDir* FilmRenderTest::sOutDir = nullptr;
TavoRun* FilmRenderTest::sRun = nullptr;

TEST_F(FilmRenderTest, FilmHasOneFrameForEveryStepOfTheDurationAndPlays) {
    // Rounded up, so that a last part of a frame still gets a picture: 6000 ms gives 90999 / 1000
    // = 90, and 3100 ms would give 47499 / 1000 = 47.
    const long long frames = (kDurationMs * kFps + 999) / 1000;
    EXPECT_EQ(listDir(sOutDir->file("frames")).size(), size_t(frames));
    const testsupport::TempDir dir;
    // The count needs --cfr: the default film leaves out repeated pictures and has fewer frames
    // stored than it shows.
    ASSERT_EQ(runTavo(renderArgs(sStoryDir->file("story.json"), {"--cfr", "--quiet", "-o", dir.file("cfr.mp4")})).status, 0);
    EXPECT_EQ(ffprobe(dir.file("cfr.mp4"), "stream=nb_frames", "v"), std::vector<std::string>{std::to_string(frames)});
    EXPECT_EQ(ffprobe(sOutDir->file("film.mp4"), "stream=codec_name,width,height,pix_fmt", "v"),
              (std::vector<std::string>{"h264", "320", "180", "yuv420p"}));
    EXPECT_EQ(ffprobe(sOutDir->file("film.mp4"), "stream=codec_name,sample_rate,channels", "a"),
              (std::vector<std::string>{"aac", "44100", "1"}));
    EXPECT_EQ(decodeWithFfmpeg(sOutDir->file("film.mp4")), 0);
    // The last picture lasts its frame too: the video track lasts the film.
    EXPECT_EQ(ffprobe(sOutDir->file("film.mp4"), "stream=duration", "v"), std::vector<std::string>{"6.000000"});
    // Not a terminal: a line per tenth.
    EXPECT_NE(sRun->err.find("100% (90/90 frames"), std::string::npos) << sRun->err;
    // The summary lists the outputs in a fixed order (film, raw video, sound, frames), not in the
    // order of the options.
    EXPECT_NE(sRun->err.find("tavo render: wrote " + sOutDir->file("film.mp4") + ", " + sOutDir->file("film.yuv") +
                             ", " + sOutDir->file("film.pcm") + " and " + sOutDir->file("frames") +
                             " (6.0 s, 90 frames, 320 \u00d7 180, "),
              std::string::npos)
        << sRun->err;
    EXPECT_NE(sRun->err.find("\u00d7 real time\n"), std::string::npos) << sRun->err;
}

// Renders the story with and without --cfr and checks that the shorter list of pictures plays as
// the same film. A low --crf keeps the encoder's loss small, so that the two can be compared by
// their pictures.
TEST_F(FilmRenderTest, RepeatedPicturesLengthenTheFrameBeforeAndPlayAsEveryFrameFilm) {
    const testsupport::TempDir dir;
    const std::string plain = dir.file("plain.mp4"), every = dir.file("every.mp4");
    for (const auto& [film, extra] : {std::pair{plain, ""}, std::pair{every, "--cfr"}}) {
        std::vector<std::string> args{"--crf", "12", "--quiet", "-o", film};
        // An empty extra means no option at all; passing "" on would hand the program an empty
        // argument.
        if (*extra) args.push_back(extra);
        ASSERT_EQ(runTavo(renderArgs(sStoryDir->file("story.json"), args)).status, 0);
    }
    const long long frames = (kDurationMs * kFps + 999) / 1000;
    std::vector<long long> stamps;
    // Times become frame numbers, rounded to the nearest because ffprobe prints six decimals:
    // 0.066667 x 15 = 1.000005 gives 1. They are sorted afterwards because packets are stored in
    // decoding order, which may differ from the order shown.
    for (const std::string& pts : ffprobe(plain, "packet=pts_time", "v")) stamps.push_back(std::llround(std::stod(pts) * kFps));
    std::sort(stamps.begin(), stamps.end());
    EXPECT_LT(stamps.size(), size_t(frames));  // pictures held still are not encoded again
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.front(), 0);
    // The last frame, 89, is stored even though the credits may hold still there; it carries the
    // film's end.
    EXPECT_EQ(stamps.back(), frames - 1);
    for (size_t i = 1; i < stamps.size(); ++i) EXPECT_LE(stamps[i] - stamps[i - 1], kFps) << "a picture a second";
    // Without a stream chosen, ffprobe gives the durations of both picture and sound.
    EXPECT_EQ(ffprobe(plain, "stream=duration"), ffprobe(every, "stream=duration"));
    auto soundOf = [](const std::string& film) {
        return commandOutput("/usr/bin/ffmpeg -nostdin -v error -i '" + film + "' -map 0:a -c copy -f md5 -");
    };
    EXPECT_EQ(soundOf(plain), soundOf(every));
    // Played at the film's rate, each frame is the one the every-frame film shows, within the encoder's noise.
    const std::string stats = commandOutput("/usr/bin/ffmpeg -nostdin -v error -i '" + plain + "' -i '" + every +
                                            "' -lavfi '[0:v]fps=" + std::to_string(kFps) + "[a];[1:v]fps=" +
                                            std::to_string(kFps) + "[b];[a][b]psnr=stats_file=-' -f null -");
    // The psnr filter writes one line per compared frame to the standard output. The fps filter
    // before it repeats held pictures, so both inputs have a picture for each frame.
    std::istringstream lines(stats);
    long long compared = 0;
    for (std::string line; std::getline(lines, line); ++compared) {
        const size_t at = line.find("psnr_avg:");
        ASSERT_NE(at, std::string::npos) << line;
        // Skips the nine characters of "psnr_avg:" and takes what stands before the next blank.
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        // Identical pictures have no error and give "inf", which is better than any limit.
        if (value != "inf") {
            EXPECT_GE(std::stod(value), 50.0) << line;
        }
    }
    // Also catches an ffmpeg that printed nothing, when the loop would have checked no line.
    EXPECT_EQ(compared, frames);
}

TEST_F(FilmRenderTest, TheStoryFolderIsLeftAsItWasAndTheTemporaryFoldersAreGone) {
    // Screenshots and the merge's WAV twins (which the merge deletes) live in private folders.
    EXPECT_EQ(folderContents(sStoryDir->path()), *sStoryBefore);
    // TMPDIR pointed here during the shared render alone, so anything listed was left by that run.
    EXPECT_EQ(listDir(sTempDir->path()), std::vector<std::string>{});
}

TEST_F(FilmRenderTest, EachFrameShowsThePictureDueAtItsTime) {
    struct Case {
        long long ms;
        unsigned char r, g, b;
    };
    // Times on both sides of the switch at 1000 ms: 933 ms falls in frame 13 and 1000 ms in frame
    // 15, the first blue one; 1933 ms falls in frame 28, before the blue picture ends at 2000 ms.
    for (const Case& c : {Case{0, 255, 0, 0}, Case{933, 255, 0, 0}, Case{1000, 0, 0, 255}, Case{1933, 0, 0, 255}}) {
        const Picture picture = frame(frameAt(c.ms));
        ASSERT_EQ(picture.width, kWidth) << c.ms;
        // The bottom corner, where no text goes.
        EXPECT_EQ(picture.countNear(0, kHeight - 20, 20, kHeight, c.r, c.g, c.b), 400) << c.ms << " ms";
    }
    // After both pictures, during the credits, neither colour is left.
    const Picture credits = frame(frameAt(3000));
    EXPECT_EQ(credits.countNear(0, 0, kWidth, kHeight, 255, 0, 0) + credits.countNear(0, 0, kWidth, kHeight, 0, 0, 255), 0);
}

TEST_F(FilmRenderTest, RawFramesAreTheRecordersPlanarI420OfEveryFrame) {
    const std::string yuv = testsupport::readFile(sOutDir->file("film.yuv"));
    // A full Y plane and two planes of a quarter its size: 57600 + 14400 + 14400 = 86400 bytes a
    // frame.
    const size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
    ASSERT_EQ(yuv.size(), frameBytes * size_t((kDurationMs * kFps + 999) / 1000));
    // Frame 1000 ms is blue, upright: BT.601 limited range Y 41, U 240, V 110 in the bottom-left corner.
    const size_t frame = size_t(frameAt(1000)) * frameBytes;
    // Offsets count from the start of the chosen frame. Without the cast, values above 127, such
    // as U's 240, would come out negative where char is signed.
    const auto byteAt = [&](size_t offset) { return int(static_cast<unsigned char>(yuv[frame + offset])); };
    const size_t ySize = size_t(kWidth) * kHeight;
    // Row 175, column 5. A picture stored upside down would have its top row here, so the low
    // corner also shows which way up it is.
    EXPECT_NEAR(byteAt(size_t(kHeight - 5) * kWidth + 5), 41, 2);
    // The U plane follows the 57600 bytes of Y and has rows of 160: row 87, column 3 is byte 57600
    // + 13923 = 71523. V's byte for the same spot lies a further 14400 on.
    EXPECT_NEAR(byteAt(ySize + size_t(kHeight / 2 - 3) * (kWidth / 2) + 3), 240, 2);
    EXPECT_NEAR(byteAt(ySize + ySize / 4 + size_t(kHeight / 2 - 3) * (kWidth / 2) + 3), 110, 2);
}

TEST_F(FilmRenderTest, TitleCardOpensTheFilmAndCreditsCloseIt) {
    // The title has to be there in the very first frame, not fade in after it.
    EXPECT_GT(textPixels(frame(0)), 20);
    EXPECT_EQ(textPixels(frame(frameAt(1700))), 0);  // between the title card and the credits
    EXPECT_GT(textPixels(frame(frameAt(4000))), 20);
}

TEST_F(FilmRenderTest, SoundLastsAsLongAsTheFilmAndTheVoiceStartsWithinAFrame) {
    const std::vector<int16_t> pcm = readPcm(sOutDir->file("film.pcm"));
    // One value per sample, as this track has one channel: 6000 ms x 44.1 = 264600.
    EXPECT_EQ(pcm.size(), size_t(kDurationMs * 44100 / 1000));
    // The tone's peak is 12000, so a limit of 1000 is passed within its first few samples but not
    // by faint noise before it.
    const auto onset = std::find_if(pcm.begin(), pcm.end(), [](int16_t s) { return std::abs(s) > 1000; });
    ASSERT_NE(onset, pcm.end());
    const long long onsetSample = onset - pcm.begin();
    // 500 ms is sample 22050, and the sound may be one frame's 2940 samples early or late.
    EXPECT_NEAR(double(onsetSample), 500 * 44.1, double(kSamplesPerFrame));
    const std::vector<std::string> duration = ffprobe(sOutDir->file("film.mp4"), "stream=duration", "a");
    ASSERT_EQ(duration.size(), 1u);
    // AAC is stored in blocks of 1024 samples, about 23 ms, so the track may miss the film's
    // length by up to a block.
    EXPECT_NEAR(std::stod(duration[0]), kDurationMs / 1000.0, 0.03);
}

TEST_F(FilmRenderTest, SameStoryGivesTheSameBytesAndAStillIsTheSameFrame) {
    const testsupport::TempDir again;
    // Writes the same film, frames and sound into another folder; the bytes may not depend on the
    // output path, the time or an earlier run.
    const TavoRun second = runTavo(renderArgs(sStoryDir->file("story.json"), {"-o", again.file("film.mp4"), "--frames",
                                                                          again.file("frames"), "--pcm", again.file("film.pcm"), "--quiet"}));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(second.err.find('%') == std::string::npos) << "--quiet printed progress: " << second.err;
    EXPECT_EQ(testsupport::readFile(again.file("film.mp4")), testsupport::readFile(sOutDir->file("film.mp4")));
    EXPECT_EQ(testsupport::readFile(again.file("film.pcm")), testsupport::readFile(sOutDir->file("film.pcm")));
    const std::vector<std::string> names = listDir(sOutDir->file("frames"));
    // Comparing the names first makes sure the loop neither misses a frame of the second run nor
    // looks for one that is not there.
    ASSERT_EQ(listDir(again.file("frames")), names);
    for (const std::string& name : names) {
        EXPECT_EQ(testsupport::readFile(again.file("frames/" + name)), testsupport::readFile(sOutDir->file("frames/" + name)))
            << name;
    }

    // 1500 ms lies in frame 22, which starts at 1466.67 ms, so the still must equal that frame's
    // PNG and not a picture drawn for 1500 ms exactly.
    const TavoRun still = runTavo(renderArgs(sStoryDir->file("story.json"), {"--still", "1500", "-o", again.file("shot.png")}));
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(testsupport::readFile(again.file("shot.png")),
              testsupport::readFile(sOutDir->file("frames/" + frameName(frameAt(1500)))));
}

// A player reading the film from its start finds sound and pictures side by side: in file order,
// neither stream runs more than a second ahead of the other, in a film longer than the 10 s the
// muxer would otherwise hold.
TEST_F(FilmRenderTest, SoundAndPicturesLieSideBySideInTheFile) {
    // The film goes to a folder of its own, but the story must lie beside the shared pictures and
    // voice, as its sources are relative.
    const testsupport::TempDir dir;
    std::string story = kStory;
    const std::string marker = R"("type": 8, "start_time": 2000)";
    // Moving the last element to 14000 ms moves the credits with it: the film lasts 14000 + 4000 =
    // 18000 ms.
    story.replace(story.find(marker), marker.size(), R"("type": 8, "start_time": 14000)");
    testsupport::writeFile(sStoryDir->file("long.json"), story);
    for (const std::string option : {"", "--cfr"}) {
        SCOPED_TRACE(option.empty() ? "default film" : option);
        const std::string film = dir.file("film" + option + ".mp4");
        std::vector<std::string> extra{"-o", film, "--quiet"};
        if (!option.empty()) extra.push_back(option);
        const TavoRun run = runTavo(renderArgs(sStoryDir->file("long.json"), extra));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> fields = ffprobe(film, "packet=codec_type,dts_time,pos");
        // ffprobe gives three values for each packet, and they are read back in groups: stream,
        // decoding time, byte position.
        ASSERT_EQ(fields.size() % 3, 0u);
        std::vector<std::tuple<long long, std::string, double>> packets;  // position, stream, decoding time
        for (size_t i = 0; i < fields.size(); i += 3)
            packets.emplace_back(std::stoll(fields[i + 2]), fields[i], std::stod(fields[i + 1]));
        // The position is the first member of the tuple, so this puts the packets of both streams
        // in file order.
        std::sort(packets.begin(), packets.end());
        std::map<std::string, double> reached{{"audio", 0}, {"video", 0}};
        for (const auto& [position, stream, time] : packets) {
            // Keeps the furthest time each stream has come to at this point of the file. Both
            // start at 0, so a file that began with seconds of one stream alone would fail as
            // well.
            reached[stream] = std::max(reached[stream], time);
            ASSERT_LT(std::abs(reached["audio"] - reached["video"]), 1.1) << stream << " packet at byte " << position;
        }
        // Shows that the loop went through to the film's end at 18 s.
        EXPECT_NEAR(reached["audio"], 18.0, 0.1);
    }
    // Another test compares this folder with its first contents, so the added story has to go.
    std::filesystem::remove(sStoryDir->file("long.json"));
}

TEST_F(FilmRenderTest, FromAndToKeepOnlyTheirSpan) {
    const testsupport::TempDir cut;
    const TavoRun run = runTavo(renderArgs(sStoryDir->file("story.json"), {"--from", "1000", "--to", "2000", "--cfr", "-o", cut.file("cut.mp4"),
                                                                       "--frames", cut.file("frames"), "--pcm", cut.file("cut.pcm")}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = listDir(cut.file("frames"));
    // 1000 to 2000 ms is 15 frames, the one at 2000 ms left out.
    ASSERT_EQ(names.size(), size_t(kFps));
    // Frames keep their numbers from the whole film: the first is 000015.png, not 000000.png.
    EXPECT_EQ(names.front(), frameName(frameAt(1000)));
    // The frames are those of the whole film: rendered from 0, the earlier ones dropped.
    for (const std::string& name : names) {
        EXPECT_EQ(testsupport::readFile(cut.file("frames/" + name)), testsupport::readFile(sOutDir->file("frames/" + name)))
            << name;
    }
    EXPECT_EQ(ffprobe(cut.file("cut.mp4"), "stream=nb_frames", "v"), std::vector<std::string>{std::to_string(kFps)});
    const std::vector<int16_t> whole = readPcm(sOutDir->file("film.pcm"));
    const std::vector<int16_t> part = readPcm(cut.file("cut.pcm"));
    // One second in one channel. The whole film's second starting at sample 44100 must match it
    // exactly.
    ASSERT_EQ(part.size(), 44100u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 44100));
}

// A span's sound is merged from shortly before it (not from the film's start), and is the same
// span of the whole film's track to the sample: the music cut where the merge starts, a voice
// playing there merged whole, the music's level after a voice as in the whole film.
TEST(FilmSpanSoundTest, ASpansTrackIsThatSpanOfTheWholeFilmsTrack) {
    const testsupport::TempDir dir;
    writeToneWav(dir.file("music.wav"), 40000, 330, 9000);
    writeToneWav(dir.file("voice.wav"), 300, 1000, 12000);
    writeToneWav(dir.file("effect.wav"), 400, 700, 15000);
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "music.wav", "start_time": 0, "duration": 40000, "type": 0, "volume": 100},
                {"source": "voice.wav", "start_time": 3000, "duration": 300, "type": 1, "volume": 100},
                {"source": "voice.wav", "start_time": 12000, "duration": 300, "type": 1, "volume": 100},
                {"source": "voice.wav", "start_time": 20300, "duration": 300, "type": 1, "volume": 100},
                {"source": "voice.wav", "start_time": 27000, "duration": 300, "type": 1, "volume": 100},
                {"source": "voice.wav", "start_time": 34000, "duration": 300, "type": 1, "volume": 100},
                {"source": "effect.wav", "start_time": 5000, "duration": 2000, "type": 2, "volume": 100},
                {"source": "effect.wav", "start_time": 23000, "duration": 500, "type": 2, "volume": 100}],
      "sprite": [{"type": 8, "start_time": 36000, "duration": 100, "source": "", "id": 12}]})");
    // Renders the story to raw sound alone, without title or credits, and gives back the samples.
    // A failed run is reported, and the size check after the call then shows its effect.
    const auto render = [&](const std::string& pcm, std::vector<std::string> extra) {
        extra.insert(extra.end(), {"--pcm", pcm, "--quiet", "--no-title", "--no-tail"});
        const TavoRun run = runTavo(renderArgs(dir.file("story.json"), extra));
        EXPECT_EQ(run.status, 0) << run.err;
        return readPcm(pcm);
    };
    const std::vector<int16_t> whole = render(dir.file("whole.pcm"), {});
    // Without the credits the film ends with the last element, at 36000 + 100 ms: 36100 x 44.1 =
    // 1592010 samples.
    ASSERT_EQ(whole.size(), 36100u * 441 / 10);
    struct Case {
        long long fromMs, toMs;  // -1: to the end
        const char* what;
    };
    for (const Case& c : {Case{31000, 35000, "the music cut on the grid at full level, then ducked"},
                          Case{24000, 30000, "a voice heard just before: merged from before it"},
                          Case{21000, -1, "to the end"}, Case{13000, 20000, "the ramp after a voice"},
                          Case{0, 8000, "the film's start only: the music comes back after its last voice"},
                          Case{34100, 35500, "a voice playing at the span's start"}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> span{"--from", std::to_string(c.fromMs)};
        if (c.toMs >= 0) span.insert(span.end(), {"--to", std::to_string(c.toMs)});
        const std::vector<int16_t> part = render(dir.file("part.pcm"), span);
        // The span starts at a frame's time, which need not be the ms asked for: 34100 ms is 511.5
        // frames at 15 fps. The clock functions from FrameClock.h give that time in microseconds,
        // and from it comes the sample; the end is counted from the ms directly.
        const long long first = frameTimeMicros(filmFrameCount(c.fromMs, kFps), kFps) * 44100 / 1000000;
        const long long end = (c.toMs < 0 ? 36100 : c.toMs) * 441 / 10;
        ASSERT_EQ((long long)part.size(), end - first);
        // Two silent tracks would be equal too, so the span has to hold real sound.
        ASSERT_GT(rms(part, 1, 0, 0, part.size()), 1000);
        // Needs the length check before it: mismatch reads as many samples from the whole track as
        // the part has.
        const auto differs = std::mismatch(part.begin(), part.end(), whole.begin() + first);
        EXPECT_TRUE(differs.first == part.end()) << "first differing sample at " << (differs.first - part.begin());
    }
}

TEST_F(FilmRenderTest, LiveAudioIsTheEnginesStereoMixWithTheMusicDuckedUnderAVoice) {
    const testsupport::TempDir story;
    writeSolidPng(story.file("red.png"), 64, 64, 255, 0, 0);
    writeToneWav(story.file("music.wav"), 3000, 440, 8000);
    // A silent voice: what is heard while it plays is the music alone, ducked.
    writeToneWav(story.file("voice.wav"), 800, 0, 0);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "music.wav", "start_time": 0, "duration": 3000, "type": 0, "volume": 100},
                {"source": "voice.wav", "start_time": 1000, "duration": 800, "type": 1, "volume": 100}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 3000, "source": "red.png", "id": 10, "private": {}}]})");
    const TavoRun run = runTavo(renderArgs(story.file("story.json"), {"--no-tail", "--audio", "live", "--pcm", story.file("live.pcm")}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> pcm = readPcm(story.file("live.pcm"));
    // Two channels, so 3 s hold 264600 values, and the rms calls below name the channel they
    // measure.
    ASSERT_EQ(pcm.size(), 3u * 44100 * 2);
    // Before the voice starts at 1000 ms. The second window, 1200 to 1700 ms, lies inside the
    // voice's 1000 to 1800 ms and keeps off both ends, where the level may still be moving.
    const double before = rms(pcm, 2, 0, 300 * 441 / 10, 800 * 441 / 10);
    const double during = rms(pcm, 2, 0, 1200 * 441 / 10, 1700 * 441 / 10);
    EXPECT_GT(before, 1000);
    EXPECT_LT(during, before * 0.6) << "before " << before << " during " << during;
    // Ducked, not muted: the music keeps more than a fifth of its level.
    EXPECT_GT(during, before * 0.2);
}

// A voice and an effect are decoded ahead only as far as they can play in the film: each is
// heard to the end of its span, and their files of 20 s give the same mix as files that end
// half a second after their spans (which are decoded whole).
TEST_F(FilmRenderTest, LiveAudioOfSoundsLongerThanTheirSpansIsTheSameAsOfSoundsCutAfterThem) {
    const testsupport::TempDir story;
    writeSolidPng(story.file("red.png"), 64, 64, 255, 0, 0);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "voice.wav", "start_time": 500, "duration": 1000, "type": 1, "volume": 100},
                {"source": "effect.wav", "start_time": 1800, "duration": 700, "type": 2, "volume": 100}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 3000, "source": "red.png", "id": 10, "private": {}}]})");
    std::vector<int16_t> mixes[2];
    // Index 0 has the 20 s files; index 1 has files that end 500 ms after their spans: 1000 + 500
    // for the voice and 700 + 500 for the effect.
    const int voiceMs[2] = {20000, 1500}, effectMs[2] = {20000, 1200};
    for (int i = 0; i < 2; ++i) {
        // The same file names are written over for the second run, so the two runs differ in
        // nothing but the length of the sounds.
        writeToneWav(story.file("voice.wav"), voiceMs[i], 1000, 9000);
        writeToneWav(story.file("effect.wav"), effectMs[i], 1500, 9000);
        const TavoRun run = runTavo(
            renderArgs(story.file("story.json"), {"--no-tail", "--audio", "live", "--pcm", story.file("live.pcm")}));
        ASSERT_EQ(run.status, 0) << run.err;
        mixes[i] = readPcm(story.file("live.pcm"));
    }
    ASSERT_EQ(mixes[0].size(), 3u * 44100 * 2);
    auto level = [&](int fromMs, int toMs) { return rms(mixes[0], 2, 0, fromMs * 441 / 10, toMs * 441 / 10); };
    // The voice plays from 500 to 1500 ms and the effect from 1800 to 2500 ms. A sound decoded too
    // short would be silent in these last windows.
    EXPECT_GT(level(1400, 1500), 1000);  // the voice's last 100 ms
    EXPECT_GT(level(2400, 2500), 1000);  // the effect's
    // The long files still have sound to give here, but their spans are over.
    EXPECT_LT(level(2600, 3000), 10);
    EXPECT_TRUE(mixes[0] == mixes[1]);
}

TEST(FilmRenderMotionTest, AnAnimatedGifIsDrawnWhenItsPictureChangesAtThePlayClocksPace) {
    const testsupport::TempDir story;
    // Two frames, 100 ms each: red, then blue.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x200 -delay 10 xc:red xc:blue -loop 0 '" + story.file("flip.gif") + "'")
                              .c_str()),
              0);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 3, "start_time": 0, "duration": 2000, "source": "flip.gif", "id": 10,
                  "private": {"locate": {"pos_x": 0, "pos_y": 0}}}]})");
    const TavoRun run = runTavo(renderArgs(story.file("story.json"), {"--no-tail", "--frames", story.file("frames"), "--timings",
                                                                      "--progress", "bar"}));
    ASSERT_EQ(run.status, 0) << run.err;
    struct Case {
        long long frame;  // at 15 fps: 0, 133 and 266 ms into the GIF's 200 ms loop
        unsigned char r, b;
    };
    // The loop shows red for its first 100 ms and blue for the next 100. Frame 2 is at 133 ms, so
    // blue; frame 4 at 266 ms is 66 ms into the second loop, so red; frame 17 at 1133 ms is again
    // at 133.
    for (const Case& c : {Case{0, 255, 0}, Case{2, 0, 255}, Case{4, 255, 0}, Case{17, 0, 255}}) {
        const Picture picture = readPng(story.file("frames/" + frameName(c.frame)));
        EXPECT_EQ(picture.countNear(5, kHeight - 15, 15, kHeight - 5, c.r, 0, c.b), 100) << "frame " << c.frame;
    }
    // Only the frames where the GIF shows another picture are drawn.
    int pictureChanges = 0;
    // Works out from the written frames how often the picture changed, which the number of drawn
    // frames reported by --timings has to match.
    for (long long frame = 1; frame < 30; ++frame) {
        const Picture before = readPng(story.file("frames/" + frameName(frame - 1)));
        const Picture now = readPng(story.file("frames/" + frameName(frame)));
        // Adds 1 when the number of red pixels in the box differs between two neighbouring frames.
        pictureChanges += before.countNear(5, kHeight - 15, 15, kHeight - 5, 255, 0, 0) !=
                          now.countNear(5, kHeight - 15, 15, kHeight - 5, 255, 0, 0);
    }
    // Keeps a GIF that stands still, or nearly so, from passing with a small but matching count.
    EXPECT_GE(pictureChanges, 10);
    // One more than the changes, because the first frame is drawn without a change before it.
    EXPECT_NE(run.err.find("30 frames (" + std::to_string(pictureChanges + 1) + " drawn)"), std::string::npos) << run.err;
    // The bar is redrawn in place and its line ended once the render is done.
    EXPECT_NE(run.err.find("\r[" + std::string(30, '#') + "] 100%  30/30 frames"), std::string::npos) << run.err;
    // The first line break in the output is the one right before the summary, so no update of the
    // bar ended its line.
    EXPECT_EQ(run.err.find("\n"), run.err.find("\ntavo render: 30 frames")) << run.err;
}

TEST(FilmRenderMotionTest, AVideoClipShowsThePictureDueAtEachFrameAndTheSameBytesEveryRun) {
    const testsupport::TempDir story;
    // One second of red, then one of blue, at 30 pictures a second: the first blue one is stamped 1000 ms.
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -nostdin -loglevel error -y -f lavfi -i color=red:s=160x90:r=30:d=1 "
                           "-f lavfi -i color=blue:s=160x90:r=30:d=1 -filter_complex '[0][1]concat=n=2:v=1' "
                           "-c:v libx264 -preset veryfast -pix_fmt yuv420p -threads 1 '" +
                           story.file("clip.mp4") + "'")
                              .c_str()),
              0);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 10, "start_time": 0, "duration": 2000, "source": "clip.mp4", "id": 10}]})");
    // Two runs into two folders: the first is checked against the clip's times, the second against
    // the first.
    for (const char* frames : {"first", "second"}) {
        const TavoRun run = runTavo(renderArgs(story.file("story.json"), {"--no-tail", "--frames", story.file(frames), "--quiet"}));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    struct Case {
        long long frame;  // at 15 fps: 0, 933, 1000 and 1933 ms
        unsigned char r, b;
    };
    // Frame 14, at 933 ms, must still be red and frame 15, at 1000 ms, already blue: a clip shown
    // one picture early or late fails at this switch.
    for (const Case& c : {Case{0, 255, 0}, Case{14, 255, 0}, Case{15, 0, 255}, Case{29, 0, 255}}) {
        const Picture picture = readPng(story.file("first/" + frameName(c.frame)));
        EXPECT_EQ(picture.countNear(kWidth / 2 - 5, kHeight / 2 - 5, kWidth / 2 + 5, kHeight / 2 + 5, c.r, 0, c.b), 100)
            << "frame " << c.frame;
    }
    const std::vector<std::string> names = listDir(story.file("first"));
    // 2000 ms at 15 fps; an empty folder would otherwise pass the comparison below.
    ASSERT_EQ(names.size(), 30u);
    ASSERT_EQ(listDir(story.file("second")), names);
    for (const std::string& name : names) {
        EXPECT_EQ(testsupport::readFile(story.file("second/" + name)), testsupport::readFile(story.file("first/" + name)))
            << name;
    }
}

TEST(FilmRenderInterruptTest, CtrlCStopsTheRenderAndLeavesNoPartialFile) {
    const testsupport::TempDir story;
    writeSolidPng(story.file("red.png"), 64, 64, 255, 0, 0);
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 2, "start_time": 0, "duration": 600000, "source": "red.png", "id": 10, "private": {}}]})");
    // Without the credits (which would start at 0 and end the film after 4 s) it lasts ten minutes.
    // A folder of an earlier render's frames keeps them when this render does not finish.
    std::filesystem::create_directory(story.file("earlier"));
    for (const char* name : {"000000.png", "000001.png", "000002.png"}) testsupport::writeFile(story.file("earlier/") + name, "earlier frame");
    // The frames go to a folder inside a folder, neither of which exists yet, so the render makes
    // both and has to remove both.
    RunningTavo tavo(renderArgs(story.file("story.json"), {"--no-tail", "-o", story.file("film.mp4"), "--pcm", story.file("film.pcm"),
                                                           "--frames", story.file("frames/all"), "--progress", "json"}),
                     story.file("err"));
    // A second run at the same time writes into a folder that already has pictures, where it must
    // take away its own work but not what was there.
    RunningTavo intoEarlier(renderArgs(story.file("story.json"), {"--no-tail", "--frames", story.file("earlier"), "--progress", "json"}),
                            story.file("err-earlier"));
    // Interrupt once frames are being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // --progress json reports each frame on standard error, which goes to the err file; reading it
    // again and again shows when the work has begun. Both loops share one deadline of 60 s, so the
    // test cannot wait forever.
    while (testsupport::readFile(story.file("err")).find("{\"frame\":") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (testsupport::readFile(story.file("err-earlier")).find("{\"frame\":") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    tavo.signal(SIGINT);
    intoEarlier.signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the status a shell gives for Ctrl-C.
    EXPECT_EQ(tavo.wait(), 130);
    EXPECT_EQ(intoEarlier.wait(), 130);
    EXPECT_NE(testsupport::readFile(story.file("err")).find("interrupted"), std::string::npos);
    // Not even the frames' folders the render made.
    EXPECT_EQ(listDir(story.path()), (std::vector<std::string>{"earlier", "err", "err-earlier", "red.png", "story.json"}));
    // The three names are also ones the new render would use, so its frames must not have replaced
    // them.
    EXPECT_EQ(listDir(story.file("earlier")), (std::vector<std::string>{"000000.png", "000001.png", "000002.png"}));
    EXPECT_EQ(testsupport::readFile(story.file("earlier/000001.png")), "earlier frame");
}

TEST(FilmRenderMotionTest, ItemsListedOutOfTimeOrderShowExactlyInTheirSpans) {
    const testsupport::TempDir story;
    struct Span {
        int id;
        long long startMs, endMs;
        unsigned char r, g, b;
    };
    // Shuffled, but for the last element (which gives the film's length): each picture has a column of its own.
    const Span spans[] = {{10, 1500, 2900, 0, 255, 0},   {11, 0, 300, 255, 0, 0},     {12, 2000, 2500, 0, 0, 255},
                          {13, 0, 1500, 255, 255, 0},    {14, 1000, 1200, 255, 0, 255}};
    std::string sprites;
    // Builds one picture and one sprite for each span. Columns are 120 design units apart, which
    // is 40 pixels in a frame a third of the design's size, and each 96-unit picture is 32 pixels
    // wide there, so neighbours do not touch.
    for (size_t i = 0; i < std::size(spans); ++i) {
        const Span& span = spans[i];
        const std::string name = "p" + std::to_string(span.id) + ".png";
        writeSolidPng(story.file(name), 96, 96, span.r, span.g, span.b);
        // The story wants a duration, not an end. Each entry ends with a comma because the marker,
        // added later, closes the list.
        sprites += R"({"type": 2, "start_time": )" + std::to_string(span.startMs) + R"(, "duration": )" +
                   std::to_string(span.endMs - span.startMs) + R"(, "source": ")" + name + R"(", "id": )" +
                   std::to_string(span.id) + R"(, "private": {"locate": {"pos_x": )" + std::to_string(120 * i) +
                   R"(, "pos_y": 0}}},)";
    }
    testsupport::writeFile(story.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [)" + sprites + R"({"type": 8, "start_time": 3000, "duration": 100, "source": "", "id": 9}]})");
    const TavoRun run = runTavo(renderArgs(story.file("story.json"), {"--no-tail", "--quiet", "--frames", story.file("frames")}));
    ASSERT_EQ(run.status, 0) << run.err;
    // The marker at 3000 ms lasts 100 ms, so the film has 3100 ms: 46.5 frames, rounded up to 47.
    const long long frames = (3100 * kFps + 999) / 1000;
    for (long long k = 0; k < frames; ++k) {
        const Picture picture = readPng(story.file("frames/" + frameName(k)));
        // The frame's start, rounded down to the ms: frame 4 is at 266 and frame 5 at 333, so the
        // picture that ends at 300 shows in the first and not in the second.
        const long long ms = k * 1000 / kFps;
        for (size_t i = 0; i < std::size(spans); ++i) {
            const Span& span = spans[i];
            // A box inside the picture's 32 x 32 pixels at the bottom of the frame.
            const int x = int(40 * i) + 11;
            const int shown = picture.countNear(x, kHeight - 21, x + 10, kHeight - 11, span.r, span.g, span.b);
            // A picture shows from its start up to, but not at, its end. The box must be filled
            // completely or not at all, so a picture drawn faintly or in the wrong column fails
            // too.
            EXPECT_EQ(shown, span.startMs <= ms && ms < span.endMs ? 100 : 0) << "picture " << span.id << " at " << ms << " ms";
        }
    }
}

TEST(FilmContainerTest, EachContainerFollowsItsNameGivesTheSameBytesAndLastsTheFilm) {
    const testsupport::TempDir dir;
    writeSolidPng(dir.file("red.png"), 960, 540, 255, 0, 0);
    writeToneWav(dir.file("voice.wav"), 400, 440, 8000);
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "voice.wav", "start_time": 100, "duration": 400, "type": 1}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 1000, "source": "red.png", "id": 10, "private": {}}]})");
    struct Case {
        const char* name;  // "-": the standard output
        const char* format;
    };
    // The capital letters in film.M4V check that the ending is matched in either case. ffprobe has
    // one format name for the whole MP4 and MOV family.
    const Case cases[] = {{"film.mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"film.M4V", "mov,mp4,m4a,3gp,3g2,mj2"},
                          {"film.mov", "mov,mp4,m4a,3gp,3g2,mj2"}, {"film.mkv", "matroska,webm"},
                          {"-", "mov,mp4,m4a,3gp,3g2,mj2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // By default the still picture is encoded at the start and as the last frame, and lasts the film.
        const bool piped = c.name == std::string("-");
        const TavoRun plain = runTavo({"render", dir.file("story.json"), "--no-tail", "--size", "160x90", "--fps", "15",
                                       "--quiet", "-o", piped ? "-" : dir.file(c.name)});
        ASSERT_EQ(plain.status, 0) << plain.err;
        if (piped) testsupport::writeFile(dir.file("probe"), plain.out);
        const std::string plainFilm = piped ? dir.file("probe") : dir.file(c.name);
        // Two packets, the first frame and the last, stand for a film of 15 equal frames.
        EXPECT_EQ(ffprobe(plainFilm, "packet=pts", "v").size(), 2u);
        // Played at the film's rate it is the film's 15 frames.
        EXPECT_EQ(commandOutput("/usr/bin/ffmpeg -nostdin -v error -i '" + plainFilm +
                                "' -vf fps=15 -f framemd5 - | grep -c '^0,'"),
                  "15\n");
        std::string bytes[2];
        // Both runs write to the same name, so each film is read into memory before the next one
        // replaces it.
        for (std::string& made : bytes) {
            const std::string out = std::string(c.name) == "-" ? "-" : dir.file(c.name);
            const TavoRun run = runTavo({"render", dir.file("story.json"), "--no-tail", "--size", "160x90", "--fps",
                                         "15", "--cfr", "--quiet", "-o", out});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");  // messages stay on standard error, and --quiet has none
            made = out == "-" ? run.out : testsupport::readFile(out);
        }
        EXPECT_EQ(bytes[0], bytes[1]);
        // The probe file has no ending, so ffprobe has to tell the container by its bytes and not
        // by its name.
        testsupport::writeFile(dir.file("probe"), bytes[0]);
        EXPECT_EQ(ffprobe(dir.file("probe"), "format=format_name"), std::vector<std::string>{c.format});
        EXPECT_EQ(ffprobe(dir.file("probe"), "stream=codec_name"), (std::vector<std::string>{"h264", "aac"}));
        EXPECT_EQ(decodeWithFfmpeg(dir.file("probe")), 0);
        // With --cfr every picture, the last one included, lasts one frame.
        const auto durations = ffprobe(dir.file("probe"), "packet=duration_time", "v");
        ASSERT_EQ(durations.size(), 15u);
        // The last picture has no next one to give its length, so its duration has to be written
        // into the file.
        for (const std::string& duration : durations) EXPECT_NEAR(std::stod(duration), 1.0 / 15, 0.001);
    }
    // Standard output takes fragments a pipe can play as they come.
    const TavoRun piped = runTavo({"render", dir.file("story.json"), "--no-tail", "--size", "160x90", "--quiet", "-o", "-"});
    // "moof" is the box that starts each fragment of a fragmented MP4; a plain MP4 needs to go
    // back and fill in its index, which a pipe does not allow.
    EXPECT_NE(piped.out.find("moof"), std::string::npos);
}

TEST(FilmRenderErrorTest, AListCutShortStopsAFilmUnlessAPartialOneIsAskedFor) {
    const testsupport::TempDir dir;
    // The misspelt key in sprite 2 leaves it without a start time, and reading stops there: sprite
    // 3 is lost although nothing is wrong with it.
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 8, "start_time": 0, "duration": 100, "source": "", "id": 1},
                 {"type": 8, "start_tme": 500, "duration": 100, "source": "", "id": 2},
                 {"type": 8, "start_time": 900, "duration": 100, "source": "", "id": 3}]})");
    // Named as the user finds it: its kind, 1-based place, id and line; the slip that caused it is named too.
    const std::string cut = "sprite 2 (id 2, line 3): \"start_time\" is missing, so it and the element after it were not read";
    // The commands that make an output from the story all refuse it in the same way, with the same
    // message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", dir.file("story.json"), "-o", dir.file("film.mp4")},
          {"record", dir.file("story.json"), "-o", dir.file("film.mp4")},
          {"preview", dir.file("story.json"), "-o", dir.file("page.html")}}) {
        SCOPED_TRACE(args[0]);
        const TavoRun run = runTavo(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(cut), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--allow-partial"), std::string::npos) << run.err;
        // The refusal comes without leaving an output file, even an empty one.
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"story.json"});
    }
    // With --allow-partial the same finding becomes a warning and the film is made from sprite 1
    // alone. --quiet drops the progress but not the warnings.
    const TavoRun partial = runTavo({"render", dir.file("story.json"), "--allow-partial", "--size", "160x90", "--quiet",
                                     "-o", dir.file("film.mp4")});
    EXPECT_EQ(partial.status, 0) << partial.err;
    EXPECT_NE(partial.err.find("tavo render: warning: " + cut), std::string::npos) << partial.err;
    EXPECT_NE(partial.err.find("tavo render: warning: sprite 2 (id 2, line 3): \"start_tme\" is not a key of a sprite; "
                               "did you mean \"start_time\"?"),
              std::string::npos)
        << partial.err;
    EXPECT_TRUE(fileExists(dir.file("film.mp4")));
}

TEST(FilmRenderErrorTest, RejectedStoriesUnwritableOutputsAndBadOptionsExitAsDocumented) {
    const testsupport::TempDir dir;
    // A story without the "sprite" key is rejected when it is read; one with an empty list is
    // accepted and fails later, because without the credits it lasts 0 ms.
    testsupport::writeFile(dir.file("nosprite.json"), R"({"version": "1", "design_width": 960, "design_height": 540})");
    testsupport::writeFile(dir.file("empty.json"), R"({"version": "1", "design_width": 960, "design_height": 540, "sprite": []})");
    testsupport::writeFile(dir.file("ok.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 8, "start_time": 0, "duration": 100, "source": "", "id": 1}]})");
    const std::string ok = dir.file("ok.json");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 1 is for a story or an output that does not work, status 2 for a wrong command line.
    // Each message names the option or file at fault, so a case cannot pass by failing for another
    // reason.
    const Case cases[] = {
        {{"render", dir.file("nosprite.json"), "-o", dir.file("a.mp4")}, 1, "rejected " + dir.file("nosprite.json") + ": "},
        {{"render", dir.file("absent.json"), "-o", dir.file("a.mp4")}, 1, "rejected"},
        {{"render", ok, "-o", dir.file("no/such/folder/a.mp4")}, 1, "cannot write"},
        {{"render", dir.file("empty.json"), "--no-tail", "-o", dir.file("a.mp4")}, 1, "lasts 0 ms"},
        {{"render", ok}, 2, "nothing to write"},
        {{"render", "-o", dir.file("a.mp4")}, 2, "no story"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--fps", "0"}, 2, "--fps"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--size", "321x180"}, 2, "--size"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--audio", "loud"}, 2, "--audio"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--from", "500", "--to", "100"}, 2, "--to"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--progress", "fancy"}, 2, "--progress"},
        {{"render", ok, "-o", dir.file("a.mp4"), "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"render", ok, "--still", "100"}, 2, "--still needs -o"},
        {{"render", ok, "--still", "100", "-o", dir.file("a.png"), "--pcm", dir.file("a.pcm")}, 2, "--still writes one"},
        {{"record", ok}, 2, "-o FILM.mp4"},
        {{"render", ok, "-o", dir.file("a.gif")}, 2, "cannot tell the format of " + dir.file("a.gif") +
                                                        ": use .mp4, .m4v, .mov or .mkv"},
        {{"render", ok, "-o", dir.file("a")}, 2, "cannot tell the format of"},
        {{"record", ok, "-o", dir.file("a.avi")}, 2, "cannot tell the format of " + dir.file("a.avi")},
        {{"render", ok, "--still", "50", "-o", dir.file("a.jpg")}, 2, "--still writes PNG"},
        // Without the credits the story lasts 100 ms.
        {{"render", ok, "--no-tail", "-o", dir.file("a.mp4"), "--from", "100"}, 2,
         "--from 100 is past the end of the film: it lasts 100 ms (0.1 s)"},
        {{"render", ok, "--no-tail", "-o", dir.file("a.mp4"), "--to", "101"}, 2, "--to 101 is past the end of the film"},
        {{"render", ok, "--no-tail", "-o", dir.file("a.png"), "--still", "100"}, 2,
         "--still 100 is past the end of the film"},
    };
    for (const Case& c : cases) {
        const TavoRun run = runTavo(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    for (const char* name : {"a.mp4", "a.pcm", "a.png", "a.gif", "a", "a.avi", "a.jpg"}) EXPECT_FALSE(fileExists(dir.file(name))) << name;
    // Lists the whole folder, so an output under an unexpected name, such as a temporary file or
    // the folder "no", is found as well.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"empty.json", "nosprite.json", "ok.json"}));
    // The rejection names the parser's reason, not a log line.
    const TavoRun rejected = runTavo({"render", dir.file("nosprite.json"), "-o", dir.file("a.mp4")});
    EXPECT_NE(rejected.err.find("sprite"), std::string::npos) << rejected.err;
}

TEST(FilmRenderErrorTest, MissingSourcesAreNamedAndTheFilmRendersWithoutThem) {
    const testsupport::TempDir dir;
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "audio": [{"source": "gone.wav", "start_time": 0, "duration": 500, "type": 1}],
      "sprite": [{"type": 2, "start_time": 0, "duration": 1000, "source": "gone.png", "id": 10, "private": {}}]})");
    const TavoRun run =
        runTavo(renderArgs(dir.file("story.json"), {"--no-tail", "-o", dir.file("film.mp4"), "--cfr", "--quiet"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tavo render: warning: voice 1 (line 2): gone.wav not found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tavo render: warning: picture 1 (id 10, line 3): gone.png not found"), std::string::npos)
        << run.err;
    // The missing picture still counts for the film's length: 1000 ms at 15 fps.
    EXPECT_EQ(ffprobe(dir.file("film.mp4"), "stream=nb_frames", "v"), std::vector<std::string>{"15"});
}

TEST(FilmRenderErrorTest, PicturesOverTheSizeCapAreNamedAndTheFilmRendersWithoutThem) {
    const testsupport::TempDir dir;
    writeSolidPng(dir.file("red.png"), 960, 540, 255, 0, 0);
    // These files declare a large size in their header, so the size has to be judged from there,
    // before the picture is decoded.
    testsupport::writeFile(dir.file("huge.jpg"), testsupport::pictureHeaderDeclaring("jpeg", 16000, 16000));
    testsupport::writeFile(dir.file("huge.webp"), testsupport::pictureHeaderDeclaring("webp", 16000, 16000));
    testsupport::writeFile(dir.file("story.json"), R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 2, "start_time": 0, "duration": 1000, "source": "red.png", "id": 10, "private": {}},
        {"type": 2, "start_time": 0, "duration": 1000, "source": "huge.jpg", "id": 11, "private": {}},
        {"type": 2, "start_time": 0, "duration": 1000, "source": "huge.webp", "id": 12, "private": {}}]})");
    const TavoRun run = runTavo(renderArgs(dir.file("story.json"), {"--no-tail", "--no-title", "-o", dir.file("film.mp4"),
                                                                    "--cfr", "--quiet", "--log", dir.file("library.log")}));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string libraryLog = testsupport::readFile(dir.file("library.log"));
    // 16000 x 16000 is 256000000 pixels, nearly four times the limit of 67108864, which is 8192 x
    // 8192.
    const std::string overCap = ": 16000 x 16000 pixels, more than the 67108864 a picture may have";
    for (const std::string& item : {"picture 2 (id 11, line 3): cannot show " + dir.file("huge.jpg") + overCap,
                                   "picture 3 (id 12, line 4): cannot show " + dir.file("huge.webp") + overCap}) {
        // The line break ends the match, so nothing may follow the reason. The library's log must
        // hold the same text under its own prefix.
        EXPECT_NE(run.err.find("tavo render: warning: " + item + "\n"), std::string::npos) << run.err;
        EXPECT_NE(libraryLog.find("WARNING story: " + item + "\n"), std::string::npos) << libraryLog;
    }
    // A picture left out for its size must not be reported a second time as one that failed to
    // decode.
    EXPECT_EQ(run.err.find("cannot decode"), std::string::npos) << run.err;
    EXPECT_EQ(ffprobe(dir.file("film.mp4"), "stream=nb_frames", "v"), std::vector<std::string>{"15"});
}

}  // namespace
