/*
 * Covers the normal behaviour of a decoded movie: frame durations, the choice of a frame by time
 * or by index, and loading from a path, a stream or memory. Time and drawing are separate steps:
 * setTime and appendTime store a time and tell whether it selects another frame than the one drawn
 * last, and bitmap() then draws it. Most timing tests use three solid frames of 100 ms, so that
 * one pixel tells which frame is on the canvas. The last tests check which files are refused and
 * that refused streams are closed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GifFixtures.h"
#include "gif/GIFMovie.h"
#include "gif/GIFMovieData.h"
#include "gif/GifUtils.h"
#include "support/TestSupport.h"

using namespace giftest;

namespace {

// Three solid 2 x 2 frames of 100 ms, coloured by their index + 1.
GifPlan threeFrames() {
    GifPlan plan;
    plan.width = plan.height = 2;
    plan.globalColors = rampPalette(4);
    for (uint8_t i = 0; i < 3; ++i) plan.frames.push_back(solidFrame(0, 0, 2, 2, uint8_t(i + 1)));
    return plan;
}

// Which of threeFrames() a canvas shows.
int shownFrame(const Bitmap* bitmap) {
    // The frames are solid and cover 2 x 2 pixels, so any pixel inside them will do. Palette entry
    // 0 belongs to no frame and gives -1, like every other unknown colour.
    const Rgba p = pixelAt(bitmap, 1, 1);
    for (int i = 0; i < 3; ++i)
        if (samePixel(p, opaque(rampPalette(4)[i + 1]))) return i;
    return -1;
}

}  // namespace

TEST(GifMovie, FrameDurationsFollowTheControlBlock) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> blocks;
        uint32_t durationMs;
    };
    // Delays count hundredths of a second, so 7 gives 70 ms and 300 gives 3000 ms, while 40 ms or
    // less, or no delay at all, becomes 50 ms. The three-byte block would read as a delay of 7 if
    // its length were not checked; the expected 50 instead of 70 shows that it is ignored.
    const Case cases[] = {
        {"no control block", {}, 50},
        {"delay 0", {controlBlock(0, 0)}, 50},
        {"delay 4 (the 40 ms floor)", {controlBlock(4, 0)}, 50},
        {"delay 5", {controlBlock(5, 0)}, 50},
        {"delay 7", {controlBlock(7, 0)}, 70},
        {"delay 300", {controlBlock(300, 1)}, 3000},
        {"short block has no delay", {{0, 7, 0}}, 50},
        {"first block wins", {controlBlock(20, 0), controlBlock(90, 0)}, 200},
    };
    for (const Case& c : cases) {
        GifPlan plan;
        plan.width = plan.height = 1;
        plan.globalColors = rampPalette(2);
        plan.frames.push_back(solidFrame(0, 0, 1, 1, 1));
        // Replaces the control block that solidFrame added, so the case alone decides what
        // precedes the image.
        plan.frames[0].controlBlocks = c.blocks;
        auto movie = movieFrom(encodeGif(plan));
        ASSERT_TRUE(movie) << c.what;
        EXPECT_EQ(movie->duration(), c.durationMs) << c.what;
        EXPECT_EQ(movie->getGifFrameByIndex(0).data.duration, c.durationMs) << c.what;
    }
}

TEST(GifMovie, InfoReportsCanvasAndTotalDuration) {
    GifPlan plan = threeFrames();
    // The canvas is larger than the 2 x 2 frames, so a size taken from a frame would not match.
    plan.width = 5;
    plan.height = 3;
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->duration(), 300u);
    EXPECT_EQ(movie->width(), 5);
    EXPECT_EQ(movie->height(), 3);
    EXPECT_FALSE(movie->isOpaque());
    EXPECT_EQ(movie->getGifCount(), 3);
}

TEST(GifMovie, TimeSelectsFramesAtTheBoundariesAndWraps) {
    struct Step {
        uint32_t timeMs;
        bool changes;
        uint32_t storedMs;
        int frame;
    };
    // Frame 0 covers 0..100 inclusive; a time above the duration wraps around it.
    const Step steps[] = {
        {0, false, 0, 0},     // frame 0 is what a new movie draws first
        {100, false, 100, 0}, {101, true, 101, 1}, {200, false, 200, 1}, {201, true, 201, 2},
        {300, false, 300, 2}, {301, true, 1, 0},   {1, false, 1, 0},     {650, false, 50, 0},
        {250, true, 250, 2},
    };
    auto movie = movieFrom(encodeGif(threeFrames()));
    ASSERT_TRUE(movie);
    ASSERT_NE(movie->bitmap(), nullptr);  // draws frame 0 at time 0
    // The steps build on one another, because each answer depends on the frame drawn by the step
    // before. A time of 300 is kept and shows the last frame, 301 becomes 1, and 650 becomes 650 -
    // 2 * 300 = 50.
    for (const Step& s : steps) {
        EXPECT_EQ(movie->setTime(s.timeMs), s.changes) << s.timeMs;
        EXPECT_EQ(movie->getTime(), s.storedMs) << s.timeMs;
        Bitmap* bitmap = movie->bitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(shownFrame(bitmap), s.frame) << s.timeMs;
    }
}

TEST(GifMovie, AppendTimeAdvancesAndWrapsAroundTheDuration) {
    auto movie = movieFrom(encodeGif(threeFrames()));
    ASSERT_TRUE(movie);
    ASSERT_NE(movie->bitmap(), nullptr);  // frame 0 drawn at time 0
    EXPECT_FALSE(movie->appendTime(100));
    // Time 116 selects frame 1, but it is not drawn, since bitmap() is not called before the next
    // step. A bitmap() call here would turn the answer of the next appendTime into true.
    EXPECT_TRUE(movie->appendTime(16));
    EXPECT_EQ(movie->getTime(), 116u);
    // 316 wraps to 16: frame 0 again, which is still the one drawn last.
    EXPECT_FALSE(movie->appendTime(200));
    EXPECT_EQ(movie->getTime(), 16u);
    EXPECT_EQ(shownFrame(movie->bitmap()), 0);
}

TEST(GifMovie, SameTimeTwiceDoesNotRecomposite) {
    auto movie = movieFrom(encodeGif(threeFrames()));
    ASSERT_TRUE(movie);
    // The new movie has drawn nothing yet, and 150 ms selects frame 1.
    EXPECT_TRUE(movie->setTime(150));
    Bitmap* bitmap = movie->bitmap();
    ASSERT_NE(bitmap, nullptr);
    bitmap->getAddr(0, 0)->setColor(1, 2, 3, 4);  // a mark that a recomposite would overwrite
    EXPECT_FALSE(movie->setTime(150));
    // The mark's second argument is red. Frame 1 uses palette entry 2, whose red is 12, so a fresh
    // composite would give 12 here instead of 2.
    EXPECT_EQ(movie->bitmap()->getAddr(0, 0)->red, 2);
}

TEST(GifMovie, FramesByIndexCompositeInOrderAndEndWithADefaultFrame) {
    auto movie = movieFrom(encodeGif(threeFrames()));
    ASSERT_TRUE(movie);
    for (uint32_t i = 0; i < 3; ++i) {
        const GifFrame frame = movie->getGifFrameByIndex(i);
        ASSERT_NE(frame.bitmap, nullptr);
        EXPECT_EQ(frame.data.index, i);
        EXPECT_EQ(frame.data.duration, 100u);
        EXPECT_EQ(shownFrame(frame.bitmap), int(i));
    }
    // Index 3 is the first one past the three frames.
    const GifFrame past = movie->getGifFrameByIndex(3);
    EXPECT_EQ(past.bitmap, nullptr);
    EXPECT_EQ(past.data.index, UINT32_MAX);
    EXPECT_EQ(past.data.duration, UINT32_MAX);
}

TEST(GifMovie, AMovieWithoutAGifReportsNothing) {
    GIFMovieData movie;
    EXPECT_EQ(movie.duration(), 0u);
    EXPECT_EQ(movie.width(), 0);
    EXPECT_EQ(movie.height(), 0);
    EXPECT_EQ(movie.getGifCount(), 0);
    EXPECT_FALSE(movie.setTime(10));
    EXPECT_EQ(movie.bitmap(), nullptr);
    EXPECT_EQ(movie.getGifFrameByIndex(0).bitmap, nullptr);
}

TEST(GifMovie, LoadsFromPathStreamAndMemoryAlike) {
    testsupport::TempDir dir;
    const std::string gif = encodeGif(mixedDisposalPlan());
    const std::string path = dir.file("clip.gif");
    testsupport::writeFile(path, gif);

    // The test keeps no handle to the stream and does not close it: create() takes it over.
    std::unique_ptr<GIFMovie> fromStream(GIFMovie::create(GifUtils::openFile(path.c_str())));
    GIFMovie fromPath;
    std::unique_ptr<GIFMovieData> fromFile(GIFMovieData::create(path.c_str()));
    auto fromMemory = movieFrom(gif);
    ASSERT_TRUE(fromStream);
    ASSERT_TRUE(fromPath.init(path.c_str()));
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromMemory);
    // The mixed plan makes each frame depend on earlier ones through disposal and transparency, so
    // a difference in any frame's decoding carries on into later canvases.
    for (uint32_t i = 0; i < uint32_t(fromMemory->getGifCount()); ++i) {
        const auto expected = canvasBytes(fromMemory->getGifFrameByIndex(i).bitmap);
        EXPECT_EQ(canvasBytes(fromStream->getGifFrameByIndex(i).bitmap), expected) << i;
        EXPECT_EQ(canvasBytes(fromPath.getGifFrameByIndex(i).bitmap), expected) << i;
        EXPECT_EQ(canvasBytes(fromFile->getGifFrameByIndex(i).bitmap), expected) << i;
    }
}

TEST(GifMovie, FilesThatAreNotGifsFailToLoadAndStreamsAreClosed) {
    testsupport::TempDir dir;
    const std::string gif = encodeGif(threeFrames());
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The header without frames keeps 6 signature bytes, 7 bytes of screen descriptor and 4
    // colours of 3 bytes, 25 in all, and then closes the file with the trailer byte.
    const Case cases[] = {
        {"signature only", "GIF89a"},
        {"not a GIF", "\x89PNG\r\n\x1a\n0000000000000"},
        {"empty", ""},
        {"header without frames", gif.substr(0, 13 + 12) + ";"},
        // The GIF library alone would read these: it checks only the first three bytes.
        {"unknown version", "GIF90a" + gif.substr(6)},
        {"lower-case signature", "GIF89A" + gif.substr(6)},
    };
    // Taken before the first load, so a stream that any refused case leaves open raises the second
    // count.
    const int descriptorsBefore = openDescriptors();
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.gif");
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(GIFMovie::create(GifUtils::openFile(path.c_str())), nullptr) << c.what;
        EXPECT_EQ(GIFMovieData::create(path.c_str()), nullptr) << c.what;
        EXPECT_FALSE(movieFrom(c.bytes)) << c.what;
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(GIFMovie::create(nullptr), nullptr);
    EXPECT_EQ(GIFMovieData::create(nullptr), nullptr);
    EXPECT_EQ(GIFMovieData::create(dir.file("missing.gif").c_str()), nullptr);
    GIFMovie movie;
    EXPECT_FALSE(movie.init(dir.file("missing.gif").c_str()));
}

TEST(GifMovie, EveryAcceptedSignatureLoads) {
    testsupport::TempDir dir;
    // Everything after the six signature bytes stays the same, so only the signature differs
    // between the files.
    const std::string frames = encodeGif(threeFrames()).substr(6);
    for (const char* signature : {"GIF87a", "GIF89a", "GIFVER"}) {
        const std::string path = dir.file("clip.gif");
        testsupport::writeFile(path, signature + frames);
        std::unique_ptr<GIFMovie> fromStream(GIFMovie::create(GifUtils::openFile(path.c_str())));
        ASSERT_TRUE(fromStream) << signature;
        EXPECT_EQ(fromStream->getGifCount(), 3) << signature;
        EXPECT_TRUE(movieFrom(signature + frames)) << signature;
    }
}
