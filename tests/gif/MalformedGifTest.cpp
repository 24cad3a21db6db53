/*
 * Builds small GIFs whose rectangles, colour tables, length or canvas size break the rules, and
 * checks that the decoder either refuses them or draws what valid parts they have. A plan is
 * encoded first and, where a test needs it, altered afterwards: the global table is swapped or the
 * bytes are cut short. Where a file loads, most checks compare its canvases byte for byte with the
 * reference compositor, which reads the same bytes on its own.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GifFixtures.h"
#include "ReferenceCompositor.h"

using namespace giftest;

// Decoding runs on untrusted files: these must draw what is valid, skip what is
// not and never touch memory outside the buffers (the sanitizer build checks).

namespace {

const Rgba kOpaqueBlack(255, 0, 0, 0);

// Composites every frame in order and from scratch, and checks both against
// the reference.
void expectEveryFrameMatchesReference(const std::string& gif, const char* what) {
    // This movie walks through the frames in order, so canvas i builds on the one before it. The
    // fresh movie made in the loop jumps straight to frame i, which catches state that is right
    // only after a sequential walk.
    auto movie = movieFrom(gif);
    ASSERT_TRUE(movie) << what;
    for (int i = 0; i < movie->getGifCount(); ++i) {
        const GifFrame frame = movie->getGifFrameByIndex(uint32_t(i));
        ASSERT_TRUE(frame.bitmap && frame.bitmap->isValid()) << what << " frame " << i;
        const auto expected = referenceFrame(gif, i);
        EXPECT_EQ(canvasBytes(frame.bitmap), expected) << what << " frame " << i;
        auto scratch = movieFrom(gif);
        EXPECT_EQ(canvasBytes(scratch->getGifFrameByIndex(uint32_t(i)).bitmap), expected) << what << " frame " << i;
    }
}

}  // namespace

TEST(MalformedGif, FramesOffTheCanvasOrWithoutSizeDrawOnlyWhatIsOnIt) {
    struct Case {
        const char* what;
        FramePlan frame;
    };
    const Case cases[] = {
        {"wholly right of the canvas", solidFrame(6, 0, 3, 3, 2, 2)},
        {"wholly below the canvas", solidFrame(0, 5, 3, 3, 2, 2)},
        {"far outside", solidFrame(60000, 60000, 2, 2, 2, 3)},
        {"over both edges", solidFrame(3, 2, 9, 9, 2, 2)},
        {"larger than the canvas", solidFrame(0, 0, 30, 20, 2, 3)},
    };
    // The first frame fills the 5 x 4 canvas, so any stray write shows. For the case over both
    // edges, a 9 x 9 frame at (3, 2), just columns 3 to 4 and rows 2 to 3 are on the canvas: 4 of
    // 81 pixels.
    for (const Case& c : cases) {
        GifPlan plan;
        plan.width = 5;
        plan.height = 4;
        plan.globalColors = rampPalette(4);
        plan.backgroundIndex = 3;
        plan.frames.push_back(solidFrame(0, 0, 5, 4, 1));
        plan.frames.push_back(c.frame);
        // Index 0 is also this frame's transparent index, so it draws nothing. Its canvas shows
        // purely what disposing of the odd frame left behind: cleared for method 2, the earlier
        // picture for method 3.
        plan.frames.push_back(solidFrame(1, 1, 1, 1, 0, 0, 0));
        expectEveryFrameMatchesReference(encodeGif(plan), c.what);
    }
}

TEST(MalformedGif, RectangleSizesThatDisagreeWithTheRaster) {
    struct Case {
        const char* what;
        int declaredWidth, declaredHeight;
        bool loads;
    };
    // The raster is 3 x 2. The GIF library refuses empty rectangles and image
    // data that ends before its rectangle is full; surplus data is skipped.
    const Case cases[] = {
        {"zero width", 0, 2, false},
        {"zero height", 3, 0, false},
        {"zero size", 0, 0, false},
        {"wider than its raster", 5, 2, false},
        {"taller than its raster", 3, 4, false},
        {"huge", 4000, 4000, false},
        {"smaller than its raster", 2, 1, true},
    };
    for (const Case& c : cases) {
        GifPlan plan;
        plan.width = 5;
        plan.height = 4;
        plan.globalColors = rampPalette(4);
        plan.frames.push_back(solidFrame(0, 0, 5, 4, 1));
        FramePlan odd = solidFrame(1, 1, 3, 2, 2, 2);
        odd.declaredWidth = c.declaredWidth;
        odd.declaredHeight = c.declaredHeight;
        plan.frames.push_back(odd);
        const std::string gif = encodeGif(plan);
        EXPECT_EQ(bool(movieFrom(gif)), c.loads) << c.what;
        // The refused files cannot go to the helper, which asserts that the movie loads. The one
        // accepted case declares 2 x 1, so 2 of the 6 encoded pixels are drawn.
        if (c.loads) expectEveryFrameMatchesReference(gif, c.what);
    }
}

TEST(MalformedGif, IndicesOutsideTheirTableDrawOpaqueBlack) {
    // Encoded with eight colours, then the global table is cut to two: indices
    // 2..7 and the background index 5 have no colour.
    GifPlan plan;
    plan.width = 4;
    plan.height = 2;
    plan.globalColors = rampPalette(8);
    plan.backgroundIndex = 5;
    FramePlan frame = solidFrame(0, 0, 3, 2, 0);
    // Rows are 0, 1, 7 and 2, 1, 6. With two colours left, (2, 0) and (0, 1) have no colour. The
    // frame is 3 wide on a canvas of 4, so (3, 1) shows the background.
    frame.pixels = {0, 1, 7, 2, 1, 6};
    plan.frames.push_back(frame);
    const std::string gif = replaceGlobalTable(encodeGif(plan), rampPalette(2));
    auto movie = movieFrom(gif);
    ASSERT_TRUE(movie);
    const Bitmap* bitmap = movie->bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 0), opaque(rampPalette(2)[0])));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 1, 0), opaque(rampPalette(2)[1])));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 2, 0), kOpaqueBlack));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 0, 1), kOpaqueBlack));
    EXPECT_TRUE(samePixel(pixelAt(bitmap, 3, 1), kOpaqueBlack));  // background
    expectEveryFrameMatchesReference(gif, "cut table");
}

TEST(MalformedGif, FrameWithoutAnyColorTableIsSkipped) {
    GifPlan plan;
    plan.width = plan.height = 3;
    plan.globalColors = rampPalette(4);
    plan.frames.push_back(solidFrame(0, 0, 3, 3, 1));
    // The local table keeps frame 0 drawable once the global one is removed. Frame 1 has no table
    // left; if it were drawn, its 2 x 2 corner would differ from frame 0.
    plan.frames[0].localColors = rampPalette(4);
    plan.frames.push_back(solidFrame(0, 0, 2, 2, 2));
    const std::string gif = replaceGlobalTable(encodeGif(plan), {});
    auto movie = movieFrom(gif);
    ASSERT_TRUE(movie);
    const auto first = canvasBytes(movie->getGifFrameByIndex(0).bitmap);
    EXPECT_EQ(canvasBytes(movie->getGifFrameByIndex(1).bitmap), first);
}

TEST(MalformedGif, TruncatedFilesNeverReadOrWriteOutsideTheirBuffers) {
    const std::string gif = encodeGif(mixedDisposalPlan());
    int loaded = 0;
    // Runs from the empty string to the complete file. Some cut files may still load, so a load is
    // allowed at any length, but its canvases must then have the full 63 pixels.
    for (size_t length = 0; length <= gif.size(); ++length) {
        auto movie = movieFrom(gif.substr(0, length));
        if (!movie) continue;
        ++loaded;
        for (int i = 0; i < movie->getGifCount(); ++i) {
            const GifFrame frame = movie->getGifFrameByIndex(uint32_t(i));
            ASSERT_TRUE(frame.bitmap && frame.bitmap->isValid()) << length;
            EXPECT_EQ(frame.bitmap->getPixelLenth(), 9u * 7u);
        }
    }
    EXPECT_GE(loaded, 1);  // the whole file
}

TEST(MalformedGif, CanvasTooLargeToAllocateFailsToLoad) {
    GifPlan plan;
    // This is the largest size a GIF's 16-bit fields can hold: about 4.29 thousand million pixels,
    // some 17 GB at four bytes each, from a file with a single 1 x 1 frame.
    plan.width = plan.height = 65535;
    plan.globalColors = rampPalette(2);
    plan.frames.push_back(solidFrame(0, 0, 1, 1, 1));
    EXPECT_FALSE(movieFrom(encodeGif(plan)));
}

TEST(MalformedGif, FramesTooLargeTogetherAreRefusedBeforeDecoding) {
    // The strings are checked on a small file first: the whole raster is there and decodes.
    auto small = movieFrom(uniformGif(3, 2, {{3, 2}, {700, 500}}));
    ASSERT_TRUE(small);
    EXPECT_TRUE(samePixel(pixelAt(small->getGifFrameByIndex(1).bitmap, 2, 1), Rgba(255, 255, 255, 255)));

    const struct {
        const char* name;
        int width, height;
        std::vector<std::pair<int, int>> frames;
    } cases[] = {
        {"one huge frame on a 1 x 1 screen", 1, 1, {{20000, 20000}}},
        {"five frames of 8000 x 8000", 8000, 8000, std::vector<std::pair<int, int>>(5, {8000, 8000})},
    };
    // The first case has a tiny canvas, so its size alone gives no reason to refuse: the frame
    // holds 400 million pixels. In the second the five frames add up to 320 million.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(movieFrom(uniformGif(c.width, c.height, c.frames)));
    }
}
