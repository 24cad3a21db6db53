/*
 * Checks the pixels GIFMovieData produces for transparency, frame disposal, clipping, colour
 * tables and seeking. A test describes a small GIF as a GifPlan, encodeGif turns it into bytes,
 * movieFrom loads them, and the canvas is read after asking for a frame by index or after setTime
 * and bitmap. A movie carries its canvas from one request to the next, so the order of requests is
 * part of what is tested. The broader tests compare a stepped or seeked movie with a fresh one,
 * and some also with referenceFrame.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GifFixtures.h"
#include "ReferenceCompositor.h"

using namespace giftest;

namespace {

const GifColorType kRed{200, 0, 0}, kGreen{0, 200, 0}, kBlue{0, 0, 200}, kWhite{250, 250, 250};
const Rgba kClear;  // transparent black

// Index 0 red, 1 green, 2 blue, 3 white.
Palette fourColors() { return palette({kRed, kGreen, kBlue, kWhite}); }

// With the default background of white, cleared or unpainted cells differ from the red, green and
// blue that the frames draw.
GifPlan canvas4x4(int backgroundIndex = 3) {
    GifPlan plan;
    plan.width = plan.height = 4;
    plan.globalColors = fourColors();
    plan.backgroundIndex = backgroundIndex;
    return plan;
}

// Composites frame `index` of `gif` by stepping there frame by frame.
std::vector<uint8_t> frameOf(const std::string& gif, int index) {
    // A GIF that fails to load gives an empty vector, which is unequal to any real canvas, so a
    // comparison fails without touching a null movie.
    auto movie = movieFrom(gif);
    if (!movie) return {};
    GifFrame frame;
    for (int i = 0; i <= index; ++i) frame = movie->getGifFrameByIndex(uint32_t(i));
    return canvasBytes(frame.bitmap);
}

// Canvas bytes run red, green, blue, alpha, but the Rgba constructor wants alpha first, hence byte
// 3 leading.
std::vector<Rgba> pixelsOf(const std::vector<uint8_t>& bytes) {
    std::vector<Rgba> pixels(bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Rgba(bytes[4 * i + 3], bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
    return pixels;
}

// Whether (x, y) lies in the rectangle.
bool inside(int x, int y, int left, int top, int width, int height) {
    // The right and bottom edges are exclusive: a rectangle at 1 with width 2 covers columns 1 and
    // 2.
    return x >= left && x < left + width && y >= top && y < top + height;
}

}  // namespace

TEST(GifCompositing, FirstFrameChoosesThePaintingColor) {
    struct Case {
        const char* what;
        bool transparentFirstFrame;
        bool globalTable;
        Rgba outsideFrame0;
    };
    const Case cases[] = {
        {"opaque first frame, global table: background colour", false, true, opaque(kWhite)},
        {"transparent first frame: transparent black", true, true, kClear},
        {"no global table: transparent black", false, false, kClear},
    };
    for (const Case& c : cases) {
        GifPlan plan = canvas4x4();
        // All the frame's pixels have index 0, so declaring index 2 transparent hides none of
        // them. Only the presence of transparency changes, and with it the colour around the
        // patch.
        plan.frames.push_back(solidFrame(1, 1, 2, 2, 0, 0, c.transparentFirstFrame ? 2 : -1));
        std::string gif = encodeGif(plan);
        if (!c.globalTable) {
            // The frame needs its own table before the global one is removed; otherwise it would
            // have no colours and the red check at (1, 1) could not hold.
            plan.frames[0].localColors = fourColors();
            gif = replaceGlobalTable(encodeGif(plan), {});
        }
        auto movie = movieFrom(gif);
        ASSERT_TRUE(movie) << c.what;
        const Bitmap* bitmap = movie->bitmap();
        ASSERT_NE(bitmap, nullptr) << c.what;
        EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 0), c.outsideFrame0)) << c.what;
        EXPECT_TRUE(samePixel(pixelAt(bitmap, 3, 3), c.outsideFrame0)) << c.what;
        EXPECT_TRUE(samePixel(pixelAt(bitmap, 1, 1), opaque(kRed))) << c.what;
    }
}

TEST(GifCompositing, TransparentPixelsKeepWhatIsBelow) {
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    plan.frames.push_back(solidFrame(0, 0, 2, 1, 0, 0, 2));
    plan.frames[1].pixels = {2, 0};  // left pixel transparent
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    // Frame 1 is requested without asking for frame 0 first, so the movie has to composite frame 0
    // on its own for the green to be there.
    const Bitmap* bitmap = movie->getGifFrameByIndex(1).bitmap;
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 0), opaque(kGreen)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 1, 0), opaque(kRed)));
}

TEST(GifCompositing, TransparentIndexComesFromTheLastBlockSettingItAndTheDelayFromTheFirst) {
    // The frame's one pixel has index 0.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> blocks;
        bool keepsWhatIsBelow;
    };
    // A later block replaces the transparent index only if it sets one. In the third case the
    // second block has none, so index 0 stays transparent and the green below shows. The delay is
    // the first block's 20 hundredths of a second, 200 ms, in all three.
    const Case cases[] = {
        {"index 0, then index 2", {controlBlock(20, 0, 0), controlBlock(90, 0, 2)}, false},
        {"index 2, then index 0", {controlBlock(20, 0, 2), controlBlock(90, 0, 0)}, true},
        {"index 0, then no transparency", {controlBlock(20, 0, 0), controlBlock(90, 0)}, true},
    };
    for (const Case& c : cases) {
        GifPlan plan = canvas4x4();
        plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
        plan.frames.push_back(solidFrame(0, 0, 1, 1, 0));
        // Replaces the single control block that solidFrame added, so the frame carries just the
        // blocks of the case.
        plan.frames[1].controlBlocks = c.blocks;
        auto movie = movieFrom(encodeGif(plan));
        ASSERT_TRUE(movie) << c.what;
        movie->getGifFrameByIndex(0);
        const GifFrame frame = movie->getGifFrameByIndex(1);
        EXPECT_EQ(frame.data.duration, 200u) << c.what;
        EXPECT_TRUE(samePixel(pixelAt(frame.bitmap, 0, 0), c.keepsWhatIsBelow ? opaque(kGreen) : opaque(kRed)))
            << c.what;
    }
}

TEST(GifCompositing, BackgroundDisposalClearsExactlyItsRectangleBeforeATransparentFrame) {
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));        // green everywhere
    plan.frames.push_back(solidFrame(1, 1, 2, 2, 0, 2));     // red patch, disposal 2
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 2, 0, 2));  // all transparent
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    movie->getGifFrameByIndex(0);
    movie->getGifFrameByIndex(1);
    const Bitmap* bitmap = movie->getGifFrameByIndex(2).bitmap;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // The cleared patch spans columns and rows 1 to 2. Frame 2 draws nothing visible, so
            // what is seen is the canvas right after the disposal.
            const Rgba expected = inside(int(x), int(y), 1, 1, 2, 2) ? opaque(kWhite) : opaque(kGreen);
            EXPECT_TRUE(samePixel(pixelAt(bitmap, x, y), expected)) << x << "," << y;
        }
    }
}

TEST(GifCompositing, BackgroundDisposalIsSkippedWhenAnOpaqueFrameCoversIt) {
    // The covering frame cannot be drawn (no colour table once the global one
    // is dropped), so the patch shows whether it was cleared.
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    plan.frames.push_back(solidFrame(1, 1, 2, 2, 0, 2));
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 2));
    plan.frames.push_back(solidFrame(0, 0, 3, 3, 2, 0, 2));
    // Frame 2 is left without a table on purpose. With no global table a clear would leave
    // transparent black at (1, 1), so finding red there shows that no clear took place.
    plan.frames[0].localColors = plan.frames[1].localColors = plan.frames[3].localColors = fourColors();
    const std::string gif = replaceGlobalTable(encodeGif(plan), {});
    auto movie = movieFrom(gif);
    ASSERT_TRUE(movie);
    const Bitmap* covered = nullptr;
    for (uint32_t i = 0; i <= 2; ++i) covered = movie->getGifFrameByIndex(i).bitmap;
    EXPECT_TRUE(samePixel(pixelAt(covered, 1, 1), opaque(kRed)));
    EXPECT_TRUE(samePixel(pixelAt(covered, 0, 0), opaque(kGreen)));
    // Frame 3 is included because it is built on the uncleared canvas: starting directly at it
    // must reach the same pixels as stepping through frame 2.
    for (int i = 2; i <= 3; ++i) {
        auto scratch = movieFrom(gif);
        EXPECT_EQ(canvasBytes(scratch->getGifFrameByIndex(uint32_t(i)).bitmap), referenceFrame(gif, i)) << i;
        EXPECT_EQ(frameOf(gif, i), referenceFrame(gif, i)) << i;
    }
}

TEST(GifCompositing, PreviousDisposalRestoresTheSavedCanvas) {
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    plan.frames.push_back(solidFrame(1, 0, 2, 2, 0, 1));
    plan.frames.push_back(solidFrame(0, 1, 3, 3, 2, 3));     // blue, disposal 3
    // The one pixel has the transparent index, so frame 3 adds nothing and its canvas is exactly
    // what restoring after frame 2 left behind. That is why it can be compared with the canvas of
    // frame 1, taken before blue was drawn.
    plan.frames.push_back(solidFrame(3, 3, 1, 1, 0, 0, 0));  // transparent
    const std::string gif = encodeGif(plan);
    const auto beforeBlue = frameOf(gif, 1);
    const auto afterRestore = frameOf(gif, 3);
    EXPECT_EQ(afterRestore, beforeBlue);
    const auto withBlue = pixelsOf(frameOf(gif, 2));
    // Proves that blue was really drawn, since the restore check would also pass if frame 2 had
    // been skipped. Index 1 * 4 + 0 is the pixel at (0, 1).
    EXPECT_TRUE(samePixel(withBlue[1 * 4 + 0], opaque(kBlue)));
}

TEST(GifCompositing, FramesAreClippedAtTheRightAndBottomEdges) {
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    FramePlan corner = solidFrame(2, 3, 3, 2, 0);
    // The frame starts at (2, 3) and is 3 wide, so only its first two pixels land on the canvas:
    // red at (2, 3) and blue at (3, 3). The third would be in column 4. The green checks catch
    // pixels that spill into neighbouring cells.
    corner.pixels = {0, 2, 3, 1, 1, 1};  // the second row lies below the canvas
    plan.frames.push_back(corner);
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    const Bitmap* bitmap = movie->getGifFrameByIndex(1).bitmap;
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 2, 3), opaque(kRed)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 3, 3), opaque(kBlue)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 3), opaque(kGreen)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 3, 2), opaque(kGreen)));
}

TEST(GifCompositing, LocalColorTableOverridesTheGlobalOne) {
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    plan.frames.push_back(solidFrame(0, 0, 1, 1, 1));
    plan.frames[1].localColors = palette({kWhite, kBlue});
    // Index 1 means blue in frame 1's own table and green in the global one. Should the local
    // table outlive its frame, this pixel would come out blue.
    plan.frames.push_back(solidFrame(1, 0, 1, 1, 1));
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    movie->getGifFrameByIndex(0);
    movie->getGifFrameByIndex(1);
    const Bitmap* bitmap = movie->getGifFrameByIndex(2).bitmap;
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 0), opaque(kBlue)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 1, 0), opaque(kGreen)));
}

TEST(GifCompositing, LaterPassesPaintWithTheFirstFramesColor) {
    // Frame 1's disposal happens in a pass that starts at frame 2.
    GifPlan plan = canvas4x4();
    plan.frames.push_back(solidFrame(0, 0, 4, 4, 1));
    plan.frames.push_back(solidFrame(0, 0, 2, 2, 0, 2));
    plan.frames.push_back(solidFrame(3, 3, 1, 1, 2, 0, 2));
    auto movie = movieFrom(encodeGif(plan));
    ASSERT_TRUE(movie);
    // 150 ms falls in frame 1 and 250 ms in frame 2, so the two bitmap calls make two separate
    // passes. Frame 2 has transparency; if the second pass took its painting colour from there,
    // the patch would become transparent black instead of white.
    ASSERT_TRUE(movie->setTime(150));
    ASSERT_NE(movie->bitmap(), nullptr);
    ASSERT_TRUE(movie->setTime(250));
    const Bitmap* bitmap = movie->bitmap();
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 0), opaque(kWhite)));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 2, 2), opaque(kGreen)));
}

TEST(GifCompositing, MovingBackwardsGivesTheSamePixelsAsAFreshMovie) {
    const std::string gif = encodeGif(mixedDisposalPlan());
    auto movie = movieFrom(gif);
    ASSERT_TRUE(movie);
    const uint32_t lastFrameMs = movie->duration();
    ASSERT_NE(movie->bitmap(), nullptr);
    // The times mix long jumps back, such as 980 to 30, with jumps forward, so the movie must drop
    // a canvas that is too late as well as continue from an earlier one.
    for (const uint32_t timeMs : {lastFrameMs, 450u, 120u, 980u, 30u, 610u}) {
        movie->setTime(timeMs);
        const Bitmap* moved = movie->bitmap();
        ASSERT_NE(moved, nullptr);
        auto fresh = movieFrom(gif);
        fresh->setTime(timeMs);
        EXPECT_EQ(canvasBytes(moved), canvasBytes(fresh->bitmap())) << timeMs;
    }
}

TEST(GifCompositing, IncrementalFramesEqualFramesFromScratchAndTheReference) {
    GifPlan transparentStart = mixedDisposalPlan();
    // Every pixel of frame 0 has index 1, so this makes the whole first frame transparent and
    // selects transparent black as the painting colour.
    transparentStart.frames[0].controlBlocks = {controlBlock(10, 2, 1)};
    GifPlan noBackground = mixedDisposalPlan();
    noBackground.backgroundIndex = 0;
    // Each frame gets its own table so that it can still be drawn once the global one is removed.
    // Frame 4 had only four entries, but the ramp starts with the same colours, so its pixels look
    // the same.
    for (auto& frame : noBackground.frames) frame.localColors = rampPalette(8);
    const std::string cases[] = {
        encodeGif(mixedDisposalPlan()),
        encodeGif(transparentStart),
        replaceGlobalTable(encodeGif(noBackground), {}),
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const std::string& gif = cases[c];
        auto incremental = movieFrom(gif);
        ASSERT_TRUE(incremental) << c;
        for (int i = 0; i < incremental->getGifCount(); ++i) {
            // The canvas is copied out before the next request changes it.
            const auto stepped = canvasBytes(incremental->getGifFrameByIndex(uint32_t(i)).bitmap);
            auto scratch = movieFrom(gif);
            EXPECT_EQ(stepped, canvasBytes(scratch->getGifFrameByIndex(uint32_t(i)).bitmap)) << c << " frame " << i;
            EXPECT_EQ(stepped, referenceFrame(gif, i)) << c << " frame " << i;
        }
    }
}
