/*
 * Checks a threaded frame scaler through its public calls: synthetic RGBA captures go in with
 * inputRawdata, a worker thread flips, scales and converts them, and outputRawData hands back the
 * result with its time stamp. Input may be queued before startScale; stopScale ends the thread and
 * empties both queues, so converted frames have to be pulled first. Pixel results are compared
 * with a BT.601 formula, with libyuv itself or with the flipped source. Thread and queue behaviour
 * is observed through captured log lines, queue sizes and elapsed time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "android/VideoScale.h"
#include "libyuv/convert.h"
#include "libyuv/convert_from_argb.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Frame = std::shared_ptr<unsigned char>;

// The same numbers as TAVO_FORMAT_I420 and TAVO_FORMAT_NV12 in tavo.h.
constexpr int kPlanar = 19, kSemiPlanar = 21;

// Members stand in the byte order of a frame in memory. libyuv names this layout ABGR, after the
// little-endian 32-bit word, hence ABGRToI420 below.
struct Rgba {
    unsigned char r, g, b, a;
};

// Builds a tightly packed frame, calling pixelAt with the row as stored in memory. Captures are
// bottom-up, so row 0 is the bottom of the picture.
Frame makeFrame(int w, int h, const std::function<Rgba(int x, int row)>& pixelAt) {
    // A shared_ptr to unsigned char would release the block with plain delete, which is undefined
    // for new[]; the array deleter prevents that.
    Frame frame(new unsigned char[static_cast<size_t>(w) * h * 4], std::default_delete<unsigned char[]>());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixelAt(x, row);
            unsigned char* at = frame.get() + (static_cast<size_t>(row) * w + x) * 4;
            at[0] = p.r, at[1] = p.g, at[2] = p.b, at[3] = p.a;
        }
    return frame;
}

Frame solidFrame(int w, int h, Rgba colour) {
    return makeFrame(w, h, [colour](int, int) { return colour; });
}

// Pulls one converted frame, failing the test if none comes.
Frame pull(VideoScale& scaler, long long* pts = nullptr) {
    // data stays null and stamp stays -1 until a frame arrives, because a timed-out outputRawData
    // leaves its arguments alone. An empty queue costs about one second per attempt, so a missing
    // frame is reported after roughly five. The failure is only an EXPECT, so callers must check
    // the returned pointer before reading from it.
    Frame data;
    long long stamp = -1;
    for (int attempt = 0; attempt < 5 && !data; ++attempt) scaler.outputRawData(data, stamp);
    EXPECT_TRUE(data) << "no converted frame";
    if (pts) *pts = stamp;
    return data;
}

// BT.601 studio-swing reference, the matrix libyuv's RGB to I420 and NV12 use.
struct Yuv {
    int y, u, v;
};
// For red (255, 0, 0): y = 16958 / 256 + 16 = 82, u = -9562 / 256 + 128 = 91, v = 28688 / 256 +
// 128 = 240. Integer division truncates towards zero, so -37.35 becomes -37 where a shift would
// give -38; kRounding absorbs such differences.
Yuv referenceYuv(Rgba p) {
    return {(66 * p.r + 129 * p.g + 25 * p.b + 128) / 256 + 16, (-38 * p.r - 74 * p.g + 112 * p.b + 128) / 256 + 128,
            (112 * p.r - 94 * p.g - 18 * p.b + 128) / 256 + 128};
}

// libyuv rounds its fixed-point sums a little differently.
constexpr int kRounding = 2;

}  // namespace

TEST(VideoScale, PlanarLayoutAtRecordingSize) {
    // 1080 x 1920 captured, 540 x 960 handed out: Y 518,400 bytes, then U and V of 129,600 each.
    const int srcW = 1080, srcH = 1920, w = 540, h = 960;
    // Written as literals and then checked against the formula, so a mistake in the size
    // arithmetic cannot hide in both the expectation and the offsets.
    const size_t uOffset = 518400, vOffset = 648000, sizeBytes = 777600;
    ASSERT_EQ(uOffset, static_cast<size_t>(w) * h);
    ASSERT_EQ(vOffset, uOffset + static_cast<size_t>(w / 2) * (h / 2));
    ASSERT_EQ(sizeBytes, vOffset + static_cast<size_t>(w / 2) * (h / 2));

    // Upper half (the last rows of the bottom-up capture) red, lower half blue.
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    VideoScale2YUV420Planar scaler(srcW, srcH, w, h, kPlanar);
    ASSERT_TRUE(scaler.startScale());
    // Rows 960 to 1919 are the top of the picture, so red must come out first once the frame is
    // flipped.
    scaler.inputRawdata(makeFrame(srcW, srcH, [&](int, int row) { return row >= srcH / 2 ? red : blue; }), 7);
    long long pts = 0;
    const Frame out = pull(scaler, &pts);
    scaler.stopScale();
    ASSERT_TRUE(out);
    EXPECT_EQ(pts, 7);

    struct Probe {
        const char* plane;
        size_t offset;
        int expected;
    };
    const Yuv top = referenceYuv(red), bottom = referenceYuv(blue);
    // The first byte of a plane comes from the red top and the last from the blue bottom. Expected
    // are about 82 and 41 for Y, 91 and 240 for U, 240 and 111 for V, so a missing flip, swapped
    // chroma planes or a shifted offset shows up.
    const Probe probes[] = {
        {"Y first", 0, top.y},
        {"Y last", uOffset - 1, bottom.y},
        {"U first", uOffset, top.u},
        {"U last", vOffset - 1, bottom.u},
        {"V first", vOffset, top.v},
        {"V last", sizeBytes - 1, bottom.v},
    };
    for (const auto& p : probes) EXPECT_NEAR(out.get()[p.offset], p.expected, kRounding) << p.plane;
}

TEST(VideoScale, OutputIsUprightWithAndWithoutScaling) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    };
    // The first case keeps the size and the second halves both sides, so the flip is checked with
    // and without a scaling step.
    for (const Case c : {Case{6, 8, 6, 8}, Case{12, 16, 6, 8}}) {
        // Bottom-up capture: row 0 is the bottom of the picture. Every byte of a row holds its row number.
        auto captured = makeFrame(c.srcW, c.srcH, [](int, int row) {
            // At most 15 * 10 = 150, which fits a byte.
            const auto v = static_cast<unsigned char>(row * 10);
            return Rgba{v, v, v, v};
        });
        // The base class hands out RGBA, four bytes per pixel, so the row order can be read
        // without a YUV conversion.
        VideoScale scaler(c.srcW, c.srcH, c.dstW, c.dstH, 0);
        ASSERT_TRUE(scaler.startScale());
        scaler.inputRawdata(captured, 1);
        const Frame out = pull(scaler);
        scaler.stopScale();
        ASSERT_TRUE(out);
        // With 16 rows scaled to 8 the factor is 2: output row 0 covers source rows 15 and 14 and
        // must lie within 140 to 150, row 7 covers rows 1 and 0 and must lie within 0 to 10. With
        // factor 1 both bounds meet and the match is exact.
        const int rowFactor = c.srcH / c.dstH;
        for (int row = 0; row < c.dstH; ++row)
            for (int x = 0; x < c.dstW * 4; ++x) {
                // Output row `row` comes from the source rows it covers, counted from the top.
                const int topSrcRow = c.srcH - 1 - row * rowFactor, bottomSrcRow = topSrcRow - (rowFactor - 1);
                const int value = out.get()[row * c.dstW * 4 + x];
                ASSERT_GE(value, bottomSrcRow * 10) << c.srcW << "x" << c.srcH << " row " << row;
                ASSERT_LE(value, topSrcRow * 10) << c.srcW << "x" << c.srcH << " row " << row;
            }
    }
}

TEST(VideoScale, UnscaledFrameIsTheFlippedCaptureByteForByte) {
    const int w = 720, h = 1280;
    // A fixed seed repeats the same bytes on each run with the same C library. Alpha is random
    // too, so a change to that channel would also be noticed.
    std::srand(5);
    auto captured = makeFrame(w, h, [](int, int) {
        return Rgba{static_cast<unsigned char>(std::rand()), static_cast<unsigned char>(std::rand()),
                    static_cast<unsigned char>(std::rand()), static_cast<unsigned char>(std::rand())};
    });
    VideoScale scaler(w, h, w, h, 0);
    ASSERT_TRUE(scaler.startScale());
    scaler.inputRawdata(captured, 3);
    const Frame out = pull(scaler);
    scaler.stopScale();
    ASSERT_TRUE(out);
    // Output row 0 is compared with captured row 1279. Going row by row lets a failure name the
    // first row that differs.
    for (int row = 0; row < h; ++row)
        ASSERT_EQ(std::memcmp(out.get() + static_cast<size_t>(row) * w * 4,
                              captured.get() + static_cast<size_t>(h - 1 - row) * w * 4, w * 4),
                  0)
            << "row " << row;
}

// Both layouts carry the true colours: the capture is read as R, G, B, A (a B, G, R, A
// reading records red as blue), and the semi-planar chroma pairs are U first, then V, as
// encoders configured with format 21 read them. The expected values are libyuv's own
// RGB to I420 conversion of the colour, checked against the BT.601 matrix.
TEST(VideoScale, SolidColoursInBothLayouts) {
    struct Case {
        const char* name;
        Rgba colour;
    };
    const Case cases[] = {
        {"red", {255, 0, 0, 255}},     {"green", {0, 255, 0, 255}},    {"blue", {0, 0, 255, 255}},
        {"white", {255, 255, 255, 255}}, {"orange", {255, 165, 0, 255}},
    };
    // Each output has 32 Y bytes. The planar one continues with 8 U bytes at offset 32 and 8 V
    // bytes at 40; the semi-planar one has 8 U, V pairs from offset 32. Both end at 48 bytes.
    const int srcW = 16, srcH = 8, w = 8, h = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame block = solidFrame(2, 2, c.colour);
        unsigned char y[4], u, v;
        // A 2 x 2 block is the smallest that fills one chroma sample: strides are 8 bytes for
        // RGBA, 2 for Y and 1 for U and V.
        libyuv::ABGRToI420(block.get(), 8, y, 2, &u, 1, &v, 1, 2, 2);
        const Yuv matrix = referenceYuv(c.colour);
        EXPECT_NEAR(y[0], matrix.y, kRounding);
        EXPECT_NEAR(u, matrix.u, kRounding);
        EXPECT_NEAR(v, matrix.v, kRounding);

        VideoScale2YUV420Planar planar(srcW, srcH, w, h, kPlanar);
        VideoScale2YUV420SemiPlanar semiPlanar(srcW, srcH, w, h, kSemiPlanar);
        // Both scalers are started and fed before either is pulled, so their threads may convert
        // at the same time. The casts give the braced list a single element type.
        for (VideoScale* scaler : {static_cast<VideoScale*>(&planar), static_cast<VideoScale*>(&semiPlanar)}) {
            ASSERT_TRUE(scaler->startScale());
            scaler->inputRawdata(solidFrame(srcW, srcH, c.colour), 0);
        }
        const Frame p = pull(planar), sp = pull(semiPlanar);
        planar.stopScale();
        semiPlanar.stopScale();
        ASSERT_TRUE(p && sp);
        // Equality can be exact here: scaling a solid colour leaves it unchanged, and the expected
        // bytes come from libyuv rather than from the rounded matrix.
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(p.get()[i], y[0]) << "planar Y " << i;
            ASSERT_EQ(sp.get()[i], y[0]) << "semi-planar Y " << i;
        }
        const unsigned char* planarU = p.get() + w * h;
        const unsigned char* planarV = planarU + (w / 2) * (h / 2);
        const unsigned char* pairs = sp.get() + w * h;
        for (int i = 0; i < (w / 2) * (h / 2); ++i) {
            ASSERT_EQ(planarU[i], u) << "planar U " << i;
            ASSERT_EQ(planarV[i], v) << "planar V " << i;
            ASSERT_EQ(pairs[2 * i], u) << "semi-planar U " << i;
            ASSERT_EQ(pairs[2 * i + 1], v) << "semi-planar V " << i;
        }
    }
}

TEST(VideoScale, FullInputQueueDropsTheNewestFrame) {
    testsupport::LogCapture log;
    VideoScale scaler(4, 2, 4, 2, 0);
    const Frame frame = solidFrame(4, 2, {1, 2, 3, 4});
    // Nothing takes frames out before startScale, so stamps 0 to 19 fill the queue and the frame
    // stamped 20 is the one refused.
    for (int pts = 0; pts < 21; ++pts) scaler.inputRawdata(frame, pts);
    EXPECT_EQ(log.count("queue drop value"), 1u);
    EXPECT_EQ(scaler.inputQueueSize(), 20u);

    ASSERT_TRUE(scaler.startScale());
    // Stamps must run from 0 to 19 without a gap. Had the queue dropped its oldest frame instead,
    // the first stamp would be 1.
    for (long long expected = 0; expected < 20; ++expected) {
        long long pts = -1;
        pull(scaler, &pts);
        EXPECT_EQ(pts, expected);
        EXPECT_TRUE(log.contains("get video pts:" + std::to_string(expected)));
    }
    scaler.stopScale();
}

TEST(VideoScale, StopWhileWaitingReturnsAtOnceAndEmptiesBothQueues) {
    testsupport::LogCapture log;
    VideoScale scaler(4, 2, 4, 2, 0);
    ASSERT_TRUE(scaler.startScale());
    const Frame frame = solidFrame(4, 2, {9, 9, 9, 9});
    for (int pts = 0; pts < 3; ++pts) scaler.inputRawdata(frame, pts);
    // Waiting for three converted frames shows that the input has been used up; the deadline keeps
    // a stuck thread from hanging the test.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (scaler.outputQueueSize() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(scaler.outputQueueSize(), 3u);
    // Give the scaler time to block on its empty input queue again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto before = Clock::now();
    scaler.stopScale();
    // The limit is well below the one second an empty queue waits, so stopScale must wake the
    // thread rather than let its wait run out.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(scaler.inputQueueSize(), 0u);
    // The three converted frames were never pulled, so only the cleaning can have removed them.
    EXPECT_EQ(scaler.outputQueueSize(), 0u);
    const std::vector<std::string> order = {"run scale thread", "exit scale thread", "clean video queue sources"};
    // Index of the message looked for next. It advances only on a match, so unrelated lines are
    // skipped and it reaches 3 only if the messages appear in this order.
    size_t next = 0;
    for (const auto& line : log.lines())
        if (next < order.size() && line.find(order[next]) != std::string::npos) ++next;
    EXPECT_EQ(next, order.size()) << "thread start, exit and queue cleaning logged in order";
}

TEST(VideoScale, PullWithNothingQueuedWaitsAboutOneSecond) {
    VideoScale2YUV420Planar scaler(4, 2, 4, 2, kPlanar);
    ASSERT_TRUE(scaler.startScale());
    // A non-null frame and the stamp 42 go in so that a timeout which cleared or overwrote either
    // argument would be seen. The retry loop in pull depends on them staying as they were.
    const Frame sentinel = solidFrame(1, 1, {1, 1, 1, 1});
    Frame data = sentinel;
    long long pts = 42;
    const auto before = Clock::now();
    scaler.outputRawData(data, pts);
    const auto waited = Clock::now() - before;
    scaler.stopScale();
    // The lower bound leaves some slack for timer precision, the upper one for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(data, sentinel);
    EXPECT_EQ(pts, 42);
}

TEST(VideoScale, RefusesSizesThatAreNotPositiveOrOddTargets) {
    struct Case {
        int srcW, srcH, dstW, dstH;
        bool starts;
    };
    // Odd source sizes are accepted, as in 1081 x 1919. Targets must be even because 4:2:0 stores
    // one chroma sample for each 2 x 2 block of pixels.
    const Case cases[] = {
        {1080, 1920, 540, 960, true},   {1081, 1919, 540, 960, true}, {1080, 1920, 0, 960, false},
        {1080, 1920, 540, 0, false},    {1080, 1920, -540, 960, false}, {1080, 1920, 541, 960, false},
        {1080, 1920, 540, 961, false},  {0, 1920, 540, 960, false},   {1080, -1, 540, 960, false},
    };
    for (const auto& c : cases) {
        const std::string sizes = std::to_string(c.srcW) + " x " + std::to_string(c.srcH) + " to " +
                                  std::to_string(c.dstW) + " x " + std::to_string(c.dstH);
        {
            // Level 0 captures errors only, so finding the sizes here also proves the level of the
            // refusal.
            testsupport::LogCapture errors(0);
            VideoScale2YUV420SemiPlanar scaler(c.srcW, c.srcH, c.dstW, c.dstH, kSemiPlanar);
            EXPECT_EQ(scaler.startScale(), c.starts) << sizes;
            EXPECT_EQ(errors.contains(sizes), !c.starts) << sizes << " refused at level ERROR";
            // Also runs after a refused start, so stopScale has to cope with a thread that was
            // never started.
            scaler.stopScale();
        }
        // A second scaler is needed because the thread's start line is logged at level 2, which
        // the error-only capture above does not receive.
        testsupport::LogCapture log;
        VideoScale2YUV420SemiPlanar scaler(c.srcW, c.srcH, c.dstW, c.dstH, kSemiPlanar);
        scaler.startScale();
        scaler.stopScale();
        EXPECT_EQ(log.contains("run scale thread"), c.starts) << sizes;
    }
}

TEST(VideoScale, LogLinesAtTheirLevels) {
    struct Line {
        const char* text;
        int level;
    };
    // Each level is the lowest capture level at which the line appears. Level 0 shows none of
    // them, level 1 only the drop, level 2 five lines and level 3 also the conversion.
    const Line expected[] = {
        {"queue drop value", 1},  {"run scale thread", 2}, {"ABGRToI420", 3},
        {"get video pts:0", 2},   {"exit scale thread", 2}, {"clean video queue sources", 2},
    };
    for (int captured = 0; captured <= 3; ++captured) {
        testsupport::LogCapture log(captured);
        VideoScale2YUV420Planar scaler(4, 2, 4, 2, kPlanar);
        const Frame frame = solidFrame(4, 2, {1, 2, 3, 4});
        // One frame more than fits, sent before the thread starts, so the drop message is certain
        // to be logged.
        for (int pts = 0; pts <= VideoScale::kQueueCapacity; ++pts) scaler.inputRawdata(frame, pts);
        ASSERT_TRUE(scaler.startScale());
        // Taking a frame guarantees that the conversion and delivery lines have been logged before
        // the scaler stops.
        pull(scaler);
        scaler.stopScale();
        for (const auto& line : expected)
            EXPECT_EQ(log.contains(line.text), line.level <= captured) << line.text << " with level " << captured;
    }
}

// A scaler dropped while it converts stops its thread before the conversion step
// goes away (ThreadSanitizer reports the thread's virtual call racing the
// destructor otherwise).
TEST(VideoScale, DestroyingARunningScalerStopsItsThreadFirst) {
    // The scalers are held by base pointer. Destruction runs from the derived class to the base,
    // so the thread must have ended before the derived part, with its conversion step, is gone.
    const std::function<std::unique_ptr<VideoScale>()> makers[] = {
        [] { return std::make_unique<VideoScale2YUV420Planar>(64, 64, 32, 32, kPlanar); },
        [] { return std::make_unique<VideoScale2YUV420SemiPlanar>(64, 64, 32, 32, kSemiPlanar); },
    };
    const Frame frame = solidFrame(64, 64, {10, 20, 30, 255});
    for (const auto& make : makers)
        for (int round = 0; round < 5; ++round) {
            testsupport::LogCapture log;
            auto scaler = make();
            ASSERT_TRUE(scaler->startScale());
            // A full queue makes it likely that the thread is still converting when the scaler is
            // destroyed; the repeated rounds vary the timing.
            for (int pts = 0; pts < VideoScale::kQueueCapacity; ++pts) scaler->inputRawdata(frame, pts);
            // Destroyed without stopScale. The counts of one below require the destructors to stop
            // the thread and clean the queues once, not once per class level.
            scaler.reset();
            EXPECT_EQ(log.count("exit scale thread"), 1u);
            EXPECT_EQ(log.count("clean video queue sources"), 1u);
        }
}

TEST(TavoSafeQueue, CleanWakesAWaiterEmptyHanded) {
    TavoSafeQueue<int> queue(2);
    int out = -1;
    // Atomic because the waiter writes it while the loop below reads it. The plain int out is read
    // only after join, which orders the two threads.
    std::atomic<bool> returned{false};
    const auto before = Clock::now();
    std::thread waiter([&] {
        queue.getElem(out);
        returned = true;
    });
    // Cleaning again until the waiter returns does not depend on when it starts waiting;
    // without the wake-up it would sit out its full second.
    while (!returned) {
        queue.clean();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waiter.join();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(out, -1);
}
