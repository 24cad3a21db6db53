#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "support/ClipFixture.h"
#include "player/MediaReader.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using clipfixture::ClipPlan;
using clipfixture::readFrameNumber;

struct Picture {
    long long pts;
    int number;
    int width;
    int height;
};

// Pulls converted pictures as fast as they come until `count` arrived or the time ran out.
std::vector<Picture> pull(MediaReader& reader, size_t count, int timeoutMs = 10'000) {
    std::vector<Picture> pictures;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pictures.size() < count && Clock::now() < deadline) {
        std::shared_ptr<WrapRgba> picture;
        if (reader.getConvertedFrame(picture))
            pictures.push_back({picture->pts, readFrameNumber(picture->data.get(), picture->width), picture->width,
                                picture->height});
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pictures;
}

// Whatever arrives within the time, pulled as it comes.
std::vector<Picture> pullFor(MediaReader& reader, int ms) { return pull(reader, SIZE_MAX, ms); }

bool waitForLog(const testsupport::LogCapture& log, const char* fragment, size_t count, int timeoutMs = 5'000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (log.count(fragment) < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The first picture after a seek is the one at or just before the target.
void expectSeekPicture(const Picture& first, long long targetMs, const std::string& label) {
    EXPECT_LE(first.pts, targetMs) << label;
    EXPECT_GE(first.pts, targetMs - 150) << label;
    EXPECT_EQ(first.number * 40LL, first.pts) << label;
}

long long msSince(Clock::time_point begin) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
}

// The clips every test shares, made once: 160 x 96 unless said otherwise.
struct Clips {
    testsupport::TempDir dir;
    std::string clip25 = dir.file("clip25.mp4");    // 100 pictures, 4 s, mpeg4 with B-frames
    std::string clip60 = dir.file("clip60.mp4");    // 60 pictures, 1 s
    std::string clip422 = dir.file("clip422.mp4");  // libx264 4:2:2
    std::string clipFull = dir.file("full.mp4");    // libx264 full range 4:2:0
    std::string rotated = dir.file("rotated.mp4");  // stored sideways, to be turned 90 degrees clockwise
    std::string twoStreams = dir.file("two.mp4");
    std::string audioOnly = dir.file("audio.wav");
    std::string corrupt = dir.file("corrupt.mp4");
    std::string damaged = dir.file("damaged.mp4");  // clip25 with packets 40 and 41 damaged
    std::string rawH264 = dir.file("raw.h264");     // 100 pictures, 25 fps, no container time stamps

    Clips() {
        ClipPlan plan;
        plan.frames = 100;
        ok = clipfixture::makeClip(clip25, plan);
        plan.fps = 60;
        plan.frames = 60;
        plan.gopSize = 30;
        ok = ok && clipfixture::makeClip(clip60, plan);
        ClipPlan x264;
        x264.codec = AV_CODEC_ID_H264;
        x264.frames = 5;
        x264.pixelFormat = AV_PIX_FMT_YUV422P;
        ok = ok && clipfixture::makeClip(clip422, x264);
        x264.pixelFormat = AV_PIX_FMT_YUVJ420P;
        x264.colorRange = AVCOL_RANGE_JPEG;
        ok = ok && clipfixture::makeClip(clipFull, x264);
        x264.frames = 100;
        x264.pixelFormat = AV_PIX_FMT_YUV420P;
        x264.colorRange = AVCOL_RANGE_MPEG;
        ok = ok && clipfixture::makeClip(rawH264, x264);
        ClipPlan sideways;
        sideways.frames = 5;
        sideways.firstNumber = 1;
        sideways.displayRotation = 90;
        ok = ok && clipfixture::makeClip(rotated, sideways);
        ClipPlan first, second;
        first.frames = second.frames = 25;
        second.height = 64;
        second.firstNumber = 500;
        ok = ok && clipfixture::makeClip(twoStreams, {first, second});
        clipfixture::makeAudioOnlyFile(audioOnly);
        testsupport::writeFile(damaged, testsupport::readFile(clip25));
        ok = ok && clipfixture::damagePackets(damaged, 40, 2);
        std::string bytes = testsupport::readFile(clip25);
        for (size_t i = 64; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] * 31 + 17);
        testsupport::writeFile(corrupt, bytes.substr(0, 2000));
    }
    bool ok = false;
};

class MediaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sClips = new Clips(); }
    static void TearDownTestSuite() {
        delete sClips;
        sClips = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sClips->ok) << "fixture clips could not be made"; }

    // Starts and records the size the start callback reported.
    void start(MediaReader& reader) {
        reader.start([this](int width, int height) { reported = {width, height}; });
    }

    // Plays `count` pictures, pauses, and returns those already decoded that still came out.
    std::vector<Picture> playThenPause(MediaReader& reader, size_t count) {
        start(reader);
        EXPECT_EQ(pull(reader, count).size(), count);
        reader.puase();
        return pullFor(reader, 300);
    }

    static Clips* sClips;
    testsupport::LogCapture log;
    std::optional<std::pair<int, int>> reported;
};
Clips* MediaReaderTest::sClips = nullptr;

TEST_F(MediaReaderTest, FilesThatCannotBePlayedStartNothing) {
    struct Case {
        std::string path;
        const char* logged;  // null: nothing beyond FFmpeg's own lines
    };
    const Case cases[] = {
        {sClips->dir.file("missing.mp4"), "avformat_open_input failed"},
        {sClips->audioOnly, nullptr},
        {sClips->corrupt, nullptr},
    };
    for (const Case& c : cases) {
        log.clear();
        MediaReader reader(c.path);
        start(reader);
        EXPECT_FALSE(reported) << c.path;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.path;
        }
        EXPECT_FALSE(log.contains("open stream ok")) << c.path;
        EXPECT_FALSE(log.contains("read thread begin")) << c.path;
        std::shared_ptr<unsigned char> data;
        long long pts = -3;
        reader.getConvertedData(data, pts);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(pts, -3);
        reader.stop();
        EXPECT_FALSE(log.contains("end stop")) << c.path;
    }
}

// A raw H.264 stream has no time stamps: its pictures are stamped from the frame rate.
TEST_F(MediaReaderTest, EveryPictureOfA25FpsClipComesOutInOrderStampedInMs) {
    testsupport::FakeClock clock;  // no picture is ever late
    for (const std::string& path : {sClips->clip25, sClips->rawH264}) {
        log.clear();
        reported.reset();
        MediaReader reader(path);
        start(reader);
        ASSERT_TRUE(reported) << path;
        EXPECT_EQ(*reported, std::make_pair(160, 96)) << path;
        const std::vector<Picture> pictures = pull(reader, 100, 5'000);
        ASSERT_EQ(pictures.size(), 100u) << path;  // the last ones too: the codec is drained at end of file
        for (int n = 0; n < 100; ++n) {
            EXPECT_EQ(pictures[n].number, n) << path;
            EXPECT_EQ(pictures[n].pts, n * 40) << path;
        }
        EXPECT_TRUE(pullFor(reader, 100).empty()) << path;
        EXPECT_TRUE(reader.isEndOfStream()) << path;
        reader.stop();
        EXPECT_EQ(log.count("drop frame pts"), 0u) << path;
    }
}

// The codec refuses a damaged packet; decoding goes on with the next one.
TEST_F(MediaReaderTest, ADamagedPacketCostsItsPicturesNotTheRestOfTheClip) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->damaged);
    start(reader);
    std::vector<Picture> pictures;
    while (pictures.empty() || pictures.back().number < 99) {
        const std::vector<Picture> next = pull(reader, 1, 2'000);
        if (next.empty()) break;
        pictures.push_back(next[0]);
    }
    reader.stop();
    EXPECT_TRUE(log.contains("Could not send packet for decoding"));
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().number, 99);
    EXPECT_GE(pictures.size(), 90u);
    for (size_t i = 1; i < pictures.size(); ++i) EXPECT_GT(pictures[i].pts, pictures[i - 1].pts);
    // The codec patches up pictures until the next key picture (every 12th); from there they are whole.
    for (const Picture& p : pictures) {
        if (p.pts >= 2'000) {
            EXPECT_EQ(p.number * 40LL, p.pts);
        }
    }
}

TEST_F(MediaReaderTest, A60FpsClipIsThinnedByTheDropRule) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->clip60);
    start(reader);

    // The same rule worked by hand over the clip's stamps: nothing is late on a stopped clock.
    std::vector<long long> expected;
    int counted = 0;
    long long lastCounted = 0;
    for (int n = 0; n < 60; ++n) {
        const long long pts = (n * 1000LL + 30) / 60;
        if (counted == 0 || pts > lastCounted + 35) {
            ++counted;
            lastCounted = pts;
            expected.push_back(pts);
        } else if (pts / counted >= 35) {
            expected.push_back(pts);
        }
    }
    ASSERT_LT(expected.size(), 60u);
    const std::vector<Picture> pictures = pull(reader, expected.size());
    EXPECT_TRUE(pullFor(reader, 200).empty());
    reader.stop();
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(pictures[i].pts, expected[i], 1) << i;
        EXPECT_EQ(pictures[i].number, static_cast<int>((pictures[i].pts * 60 + 500) / 1000)) << i;
    }
}

// A raw H.264 stream has no time stamps to seek by: it seeks from its start.
TEST_F(MediaReaderTest, SeekDeliversThePictureAtTheTargetFirst) {
    struct Case {
        const char* name;
        long long playUntilMs;  // pull pictures until this stamp, then seek
        long long targetMs;
    };
    const Case cases[] = {
        {"forward", 400, 2'500},
        {"backward", 3'000, 600},
        {"after the end", 3'960, 1'000},
    };
    testsupport::FakeClock clock;
    for (const std::string& path : {sClips->clip25, sClips->rawH264}) {
        log.clear();
        MediaReader reader(path);
        start(reader);
        size_t seeks = 0;
        for (const Case& c : cases) {
            const std::string label = path + " " + c.name;
            std::vector<Picture> played;
            while (played.empty() || played.back().pts < c.playUntilMs) {
                std::vector<Picture> next = pull(reader, 1, 5'000);
                ASSERT_EQ(next.size(), 1u) << label;
                played.push_back(next[0]);
            }
            reader.seek(c.targetMs);
            // Don't pull until the decoder has taken the seek's first picture: whatever was
            // queued before must be gone by then.
            ASSERT_TRUE(waitForLog(log, "decode seek ok", ++seeks)) << label;
            const std::vector<Picture> after = pull(reader, 5);
            ASSERT_EQ(after.size(), 5u) << label;
            expectSeekPicture(after[0], c.targetMs, label);
            for (size_t i = 1; i < after.size(); ++i) {
                EXPECT_EQ(after[i].number, after[i - 1].number + 1) << label;
                EXPECT_EQ(after[i].number * 40LL, after[i].pts) << label;
            }
        }
        reader.stop();
        EXPECT_EQ(log.count("could not seek"), 0u) << path;
    }
}

TEST_F(MediaReaderTest, PauseHoldsPicturesBackAndResumeGoesOnFromThere) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->clip25);
    const std::vector<Picture> drained = playThenPause(reader, 10);
    EXPECT_TRUE(pullFor(reader, 300).empty());
    const int lastNumber = drained.empty() ? 9 : drained.back().number;

    reader.resume();
    const std::vector<Picture> resumed = pull(reader, 5);
    ASSERT_EQ(resumed.size(), 5u);
    EXPECT_EQ(resumed[0].number, lastNumber + 1);
    reader.stop();
}

TEST_F(MediaReaderTest, SeekWhilePausedDeliversThatPictureThenWaits) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->clip25);
    playThenPause(reader, 5);

    reader.seek(2'000);
    ASSERT_TRUE(waitForLog(log, "decode seek ok", 1));
    const std::vector<Picture> shown = pullFor(reader, 400);
    ASSERT_EQ(shown.size(), 1u);
    expectSeekPicture(shown[0], 2'000, "paused");

    reader.resume();
    const std::vector<Picture> resumed = pull(reader, 3);
    ASSERT_EQ(resumed.size(), 3u);
    EXPECT_EQ(resumed[0].number, shown[0].number + 1);
    reader.stop();
}

TEST_F(MediaReaderTest, StopEndsEveryThreadPromptlyWhereverTheyWait) {
    struct Case {
        const char* name;
        void (*prepare)(MediaReader&, const testsupport::LogCapture&);
        bool renderMode = false;
    };
    const Case cases[] = {
        // every packet decoded: the decoder waits on the empty packet queue
        {"decoder waiting for packets",
         [](MediaReader& r, const testsupport::LogCapture&) { ASSERT_EQ(pull(r, 100).size(), 100u); }},
        {"paused",
         [](MediaReader& r, const testsupport::LogCapture&) {
             pull(r, 3);
             r.puase();
         }},
        // nothing pulled: the picture queue full, the converter waiting for room, the decoder retrying
        {"converter queues full",
         [](MediaReader&, const testsupport::LogCapture& l) {
             ASSERT_TRUE(waitForLog(l, "putFrame failed, put again", 2));
         }},
        // render mode, nothing pulled: the converter and the decoder wait for room with no time-out
        {"render mode, queues full",
         [](MediaReader& r, const testsupport::LogCapture&) {
             pull(r, 1);
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
         },
         true},
    };
    for (const Case& c : cases) {
        log.clear();
        MediaReader reader(sClips->clip25, c.renderMode);
        start(reader);
        c.prepare(reader, log);
        const auto begin = Clock::now();
        reader.stop();
        EXPECT_LT(msSince(begin), 1'500) << c.name;
        for (const char* exited : {"read thread exit", "VideoDecoder thread exit", "ColorConvert exit", "end stop"})
            EXPECT_EQ(log.count(exited), 1u) << c.name << ": " << exited;
        reader.stop();
        EXPECT_EQ(log.count("end stop"), 1u) << c.name << ": a second stop does nothing";
    }
}

// With nothing pulled the converter discards a picture every 100 ms, so the decoder
// takes packets only that fast; the read thread keeps MIN_FRAMES + 1 packets queued at
// most instead of reading the whole file.
TEST_F(MediaReaderTest, TheReadThreadKeepsAtMost26PacketsQueued) {
    MediaReader reader(sClips->clip25);
    start(reader);
    // Backed up to the reader: the converted and decoded queues are full and the decoder retries.
    ASSERT_TRUE(waitForLog(log, "putFrame failed, put again", 3));
    // What was put and not yet taken by the decoder, by the log lines around each put and
    // get: a few samples, since a sample taken between a get and its line counts one too many.
    size_t fewest = SIZE_MAX, most = 0;
    for (int sample = 0; sample < 5; ++sample) {
        const size_t queued = log.count("put packet len") - log.count("get packet len");
        fewest = std::min(fewest, queued);
        most = std::max(most, queued);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_LE(fewest, MediaReader::MIN_FRAMES + 1u);
    EXPECT_GE(most, static_cast<size_t>(MediaReader::MIN_FRAMES));
    EXPECT_LT(log.count("put packet len"), 60u);
    reader.stop();
}

// Also the ThreadSanitizer workout: every control, in quick succession, while the
// read, decode and conversion threads all run.
TEST_F(MediaReaderTest, ControlsInQuickSuccessionKeepThePipelineSound) {
    MediaReader reader(sClips->clip25);
    start(reader);
    for (int round = 0; round < 30; ++round) {
        reader.seek((round * 937) % 3'800);
        pullFor(reader, 5);
        reader.puase();
        if (round % 3 == 0) reader.seek((round * 401) % 3'800);
        pullFor(reader, 3);
        reader.resume();
        if (round % 10 == 9) {
            reader.stop();
            start(reader);
        }
    }
    pullFor(reader, 300);  // lets the last seeks of the rounds finish
    const size_t seeksBefore = log.count("decode seek ok");
    reader.seek(1'000);
    ASSERT_TRUE(waitForLog(log, "decode seek ok", seeksBefore + 1));
    const std::vector<Picture> after = pull(reader, 1);
    ASSERT_EQ(after.size(), 1u);
    expectSeekPicture(after[0], 1'000, "after the rounds");
    reader.stop();
}

// The core thread seeks and stops a playing reader while the render path pulls
// pictures and the main thread pauses and resumes it (a ThreadSanitizer workout too).
TEST_F(MediaReaderTest, SeekAndStopFromTheCoreThreadWhileTheRenderPathPulls) {
    MediaReader reader(sClips->clip25);
    start(reader);
    std::atomic<bool> rendering{true};
    std::atomic<int> pulled{0};
    std::thread renderPath([&] {
        while (rendering) {
            std::shared_ptr<unsigned char> data;
            long long pts = -1;
            reader.getConvertedData(data, pts);
            if (data) ++pulled;
            reader.puase();
            reader.resume();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 10; ++round) {
        reader.seek((round * 733) % 3'800);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    reader.stop();
    rendering = false;
    renderPath.join();
    EXPECT_GT(pulled.load(), 0);
    EXPECT_EQ(log.count("end stop"), 1u);
}

TEST_F(MediaReaderTest, StartsAgainAfterStop) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->clip25);
    start(reader);
    ASSERT_EQ(pull(reader, 20).size(), 20u);
    reader.stop();
    start(reader);
    const std::vector<Picture> again = pull(reader, 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].number, 0);
    reader.stop();
}

TEST_F(MediaReaderTest, DestroyingARunningReaderStopsIt) {
    {
        MediaReader reader(sClips->clip25);
        start(reader);
    }
    EXPECT_EQ(log.count("end stop"), 1u);
}

TEST_F(MediaReaderTest, ADisplayRotationTurnsPicturesAndTheReportedSizeUpright) {
    MediaReader reader(sClips->rotated);
    start(reader);
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, std::make_pair(96, 160));
    EXPECT_EQ(reader.rotationDegrees(), 90);
    const std::vector<Picture> pictures = pull(reader, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 96);
    EXPECT_EQ(pictures[0].height, 160);
    reader.stop();
}

TEST_F(MediaReaderTest, ClipsIn422AndFullRangeShowTheirTrueColours) {
    for (const std::string& path : {sClips->clip422, sClips->clipFull}) {
        int width = 0, height = 0;
        const std::vector<unsigned char> reference = clipfixture::referenceFirstPicture(path, width, height);
        ASSERT_FALSE(reference.empty()) << path;
        MediaReader reader(path);
        start(reader);
        std::shared_ptr<WrapRgba> first;
        for (int i = 0; i < 5'000 && !reader.getConvertedFrame(first); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        reader.stop();
        ASSERT_TRUE(first) << path;
        ASSERT_EQ(first->width, width);
        ASSERT_EQ(first->height, height);
        EXPECT_EQ(readFrameNumber(first->data.get(), width), 0) << path;
        clipfixture::expectBlockColours(first->data.get(), reference, width, height, 4, 10);
    }
}

TEST_F(MediaReaderTest, OnlyTheChosenVideoStreamIsDecoded) {
    testsupport::FakeClock clock;
    MediaReader reader(sClips->twoStreams);
    start(reader);
    const std::vector<Picture> pictures = pull(reader, 25);
    reader.stop();
    ASSERT_EQ(pictures.size(), 25u);
    for (const Picture& p : pictures) {
        EXPECT_EQ(p.width, pictures[0].width);
        EXPECT_EQ(p.height, pictures[0].height);
        EXPECT_EQ(p.number >= 500, pictures[0].number >= 500);
    }
}

}  // namespace
