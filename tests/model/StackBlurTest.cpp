/*
 * Checks an in-place blur of 4-byte pixels against slow direct sums, hand-worked rows and its own
 * single passes. The full blur runs step 1 along the rows and then step 2 along the columns, and
 * each step can be divided into bands of lines. Tests of one pass or one band call the job
 * directly with a scratch stack, while the others go through stackblur. Pictures come from fixed
 * seeds, so a failure repeats with the same pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "model/StackBlur.h"

namespace {

using Pixels = std::vector<unsigned char>;

Pixels randomPixels(unsigned int w, unsigned int h, unsigned int seed) {
    std::mt19937 rng(seed);
    Pixels pixels(static_cast<size_t>(w) * h * 4);
    for (auto& b : pixels) b = static_cast<unsigned char>(rng());
    return pixels;
}

// Oracle: every output is the triangle-weighted sum over its 2r + 1 neighbours
// (edges repeated), divided by the table multiply-shift. Out of place, O(r) per pixel.
Pixels referencePass(const Pixels& in, unsigned int w, unsigned int h, unsigned int r, bool rows) {
    Pixels out(in.size());
    // Signed types matter here: the clamp below has to see i + k as negative at the left edge, not
    // as a huge unsigned number.
    const int lines = rows ? h : w, count = rows ? w : h;
    auto at = [&](int line, int i, int c) -> unsigned int {
        const int x = rows ? i : line, y = rows ? line : i;
        return in[(static_cast<size_t>(y) * w + x) * 4 + c];
    };
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                // The weights rise to r + 1 in the middle and fall again: radius 2 gives 1, 2, 3,
                // 2, 1, which add up to 9, or (r + 1) squared.
                for (int k = -static_cast<int>(r); k <= static_cast<int>(r); ++k)
                    sum += at(line, std::clamp(i + k, 0, count - 1), c) * (r + 1 - std::abs(k));
                const int x = rows ? i : line, y = rows ? line : i;
                out[(static_cast<size_t>(y) * w + x) * 4 + c] =
                    static_cast<unsigned char>((sum * stackblur_mul[r]) >> stackblur_shr[r]);
            }
    return out;
}

// Rows must come first, as in the blur under test. Each pass rounds down to bytes, so swapping the
// passes can change the result.
Pixels referenceBlur(const Pixels& in, unsigned int w, unsigned int h, unsigned int r) {
    return referencePass(referencePass(in, w, h, r, true), w, h, r, false);
}

// Takes the pixels by value, so the caller's picture stays intact for comparison. The stack holds
// one 4-byte pixel for each of the 2r + 1 window positions.
Pixels runJob(Pixels pixels, unsigned int w, unsigned int h, unsigned int r, int cores, int core, int step) {
    std::vector<unsigned char> stack((2 * r + 1) * 4);
    stackblurJob(pixels.data(), w, h, r, cores, core, step, stack.data());
    return pixels;
}

}  // namespace

TEST(StackBlur, TablesDivideEverySumByTheWindowWeight) {
    // Multiplying and then shifting stands in for division by the window weight: radius 1 gives
    // 512 / 2^11 = 1/4, and radius 2 gives 456 / 2^12, just above 1/9.
    EXPECT_EQ(std::vector<int>(stackblur_mul, stackblur_mul + 5), (std::vector<int>{512, 512, 456, 512, 328}));
    EXPECT_EQ(std::vector<int>(stackblur_shr, stackblur_shr + 5), (std::vector<int>{9, 11, 12, 13, 13}));
    EXPECT_EQ(stackblur_mul[254], 259);
    EXPECT_EQ(stackblur_shr[254], 24);
    for (unsigned int r = 0; r < 255; ++r) {
        const uint64_t weight = (r + 1) * (r + 1);
        // The product has to fit in 32 bits. Radius 254 comes close: 255 * 65025 * 259 =
        // 4294576125, against a limit of 4294967296.
        ASSERT_LT(255 * weight * stackblur_mul[r], 1ULL << 32) << "radius " << r;
        // Tests each possible sum while the weight is below 64, then strides further as it grows,
        // 1017 at a time for radius 254, which keeps the loop short.
        for (uint64_t s = 0; s <= 255 * weight; s += 1 + weight / 64) {
            const uint64_t quotient = (s * stackblur_mul[r]) >> stackblur_shr[r];
            // A multiplier rounded up may push the quotient one above the true one, but it must
            // not fall below it, or flat areas would darken.
            ASSERT_LE(quotient, s / weight + 1) << "radius " << r << " sum " << s;
            ASSERT_GE(quotient, s / weight) << "radius " << r << " sum " << s;
        }
    }
}

TEST(StackBlur, RadiusOutsideTwoTo254LeavesPixelsUnchanged) {
    const Pixels original = randomPixels(9, 7, 1);
    for (unsigned int radius : {0u, 1u, 255u, 1000u}) {
        Pixels pixels = original;
        stackblur(pixels.data(), 9, 7, radius, 2);
        EXPECT_EQ(pixels, original) << "radius " << radius;
    }
}

TEST(StackBlur, UniformImageStaysExactlyUniformForEveryRadius) {
    const unsigned int w = 3, h = 2;
    // The picture is narrower than the smallest window, 3 against 5, so repeated edge pixels enter
    // the sums. A flat colour gives v times the weight, which must divide back to exactly v.
    for (unsigned int radius = 2; radius <= 254; ++radius)
        for (int v = 0; v < 256; ++v) {
            const unsigned char pixel[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                                            static_cast<unsigned char>(v / 3), 255};
            Pixels pixels;
            for (unsigned int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), pixel, pixel + 4);
            const Pixels original = pixels;
            stackblur(pixels.data(), w, h, radius, 1);
            ASSERT_EQ(pixels, original) << "radius " << radius << " value " << v;
        }
}

TEST(StackBlur, HandCheckedRows) {
    struct Case {
        unsigned int radius;
        std::vector<int> expected;
    };
    // White sits at 4 and 5. With radius 1 the weights are 1, 2, 1, so position 4 gets 255 * 3 / 4
    // = 191 and position 3 gets 255 / 4 = 63. With radius 2 position 4 gets 255 * (3 + 2) / 9 =
    // 141. The job is called directly because stackblur leaves pixels unchanged at radius 1.
    const Case cases[] = {
        {1, {0, 0, 0, 63, 191, 191, 63, 0, 0, 0}},
        {2, {0, 0, 28, 85, 141, 141, 85, 28, 0, 0}},
    };
    for (const auto& c : cases) {
        Pixels row(10 * 4, 0);
        for (int x = 0; x < 10; ++x) row[x * 4 + 3] = 255;
        for (int x : {4, 5}) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
        const Pixels out = runJob(row, 10, 1, c.radius, 1, 0, 1);
        for (int x = 0; x < 10; ++x) {
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[x * 4 + ch], c.expected[x]) << "radius " << c.radius << " x " << x;
            EXPECT_EQ(out[x * 4 + 3], 255);
        }
    }
}

TEST(StackBlur, AgreesWithDirectWeightedSums) {
    struct Case {
        unsigned int w, h, radius;
    };
    // The last two pictures are smaller than the window, so clamping at both edges affects the
    // same sum.
    const Case cases[] = {{37, 23, 2}, {37, 23, 9}, {16, 40, 31}, {5, 4, 70}, {64, 3, 254}};
    for (const auto& c : cases) {
        const Pixels original = randomPixels(c.w, c.h, c.w * 1000 + c.radius);
        Pixels pixels = original;
        stackblur(pixels.data(), c.w, c.h, c.radius, 1);
        EXPECT_EQ(pixels, referenceBlur(original, c.w, c.h, c.radius)) << c.w << "x" << c.h << " r" << c.radius;
    }
}

TEST(StackBlur, OnePixelLinesOnlyBlurAcrossThem) {
    struct Case {
        unsigned int w, h;
        int unchangedStep;  // the pass that meets each pixel alone on its line
    };
    for (const Case c : {Case{1, 12, 1}, Case{12, 1, 2}}) {
        const Pixels original = randomPixels(c.w, c.h, 7);
        EXPECT_EQ(runJob(original, c.w, c.h, 3, 1, 0, c.unchangedStep), original) << c.w << "x" << c.h;
        Pixels pixels = original;
        stackblur(pixels.data(), c.w, c.h, 3, 2);
        EXPECT_NE(pixels, original);
        // 3 - unchangedStep names the other pass, since the steps are 1 and 2.
        EXPECT_EQ(pixels, runJob(original, c.w, c.h, 3, 1, 0, 3 - c.unchangedStep)) << c.w << "x" << c.h;
    }
}

TEST(StackBlur, ThreeBandsSplitTenLines) {
    struct Band {
        int core;
        unsigned int first, end;
    };
    // The ten lines do not divide evenly by three, so the last band takes the spare one. The end
    // of each band is the start of the next, leaving no gap or overlap.
    const Band bands[] = {{0, 0, 3}, {1, 3, 6}, {2, 6, 10}};
    const unsigned int radius = 2;
    for (int step : {1, 2}) {
        const unsigned int w = step == 1 ? 8 : 10, h = step == 1 ? 10 : 8;
        const Pixels original = randomPixels(w, h, 3);
        const Pixels whole = runJob(original, w, h, radius, 1, 0, step);
        for (const auto& band : bands) {
            const Pixels out = runJob(original, w, h, radius, 3, band.core, step);
            for (unsigned int line = 0; line < 10; ++line) {
                const bool inBand = line >= band.first && line < band.end;
                const unsigned int count = step == 1 ? w : h;
                for (unsigned int i = 0; i < count; ++i) {
                    const size_t at = step == 1 ? (line * w + i) * 4 : (i * w + line) * 4;
                    // Lines outside the band must keep their original bytes, because another
                    // band's job is responsible for them.
                    const Pixels& expected = inBand ? whole : original;
                    ASSERT_TRUE(std::equal(out.begin() + at, out.begin() + at + 4, expected.begin() + at))
                        << "step " << step << " band " << band.core << " line " << line;
                }
            }
        }
    }
}

TEST(StackBlur, BandCountDoesNotChangeTheResult) {
    // Neither side is a multiple of 2 or 7, so the bands are uneven in both passes.
    const unsigned int w = 41, h = 29, radius = 11;
    const Pixels original = randomPixels(w, h, 11);
    const Pixels expected = referenceBlur(original, w, h, radius);
    // A band count below one blurs on one band.
    for (int cores : {1, 2, 7, 0, -3}) {
        Pixels pixels = original;
        stackblur(pixels.data(), w, h, radius, cores);
        EXPECT_EQ(pixels, expected) << cores << " bands";
    }
}

TEST(StackBlur, JobsOutsideThePictureTouchNothing) {
    struct Case {
        const char* name;
        unsigned int w, h;
        int cores, core, step;
    };
    const Case cases[] = {
        {"band past the last", 8, 10, 3, 3, 1},  {"column band past the last", 8, 10, 3, 5, 2},
        {"negative band", 8, 10, 3, -1, 1},      {"no bands", 8, 10, 0, 0, 2},
        {"zero width", 0, 10, 1, 0, 1},          {"zero height", 8, 0, 1, 0, 2},
    };
    for (const auto& c : cases) {
        // Sized for the nominal picture, at least one pixel, so a stray write shows.
        const Pixels original = randomPixels(std::max(c.w, 1u), std::max(c.h, 1u), 5);
        Pixels pixels = original;
        std::vector<unsigned char> stack((2 * 3 + 1) * 4);
        // Unlike stackblur, which falls back to one band, the job does nothing when told there are
        // no bands.
        stackblurJob(pixels.data(), c.w, c.h, 3, c.cores, c.core, c.step, stack.data());
        EXPECT_EQ(pixels, original) << c.name;
    }
}
