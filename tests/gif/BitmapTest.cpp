/*
 * Pins down how Rgba lays out its bytes, how Bitmap allocates, erases and swaps pixels, and how
 * FileData hands out bytes. The Bitmap tests set m_width and m_hight first and then call
 * allocateBitmap, since the allocation takes its size from those fields. FileData keeps a read
 * position that successive reads advance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gif/Bitmap.h"
#include "gif/FileData.h"

namespace {

// Takes alpha last, while the Rgba constructor and setColor take it first.
bool pixelIs(const Rgba& p, int r, int g, int b, int a) {
    return p.red == r && p.green == g && p.blue == b && p.alpha == a;
}

}  // namespace

TEST(Rgba, ValueConstructorTakesAlphaFirstAndStoresRgbaOrder) {
    Rgba color(4, 1, 2, 3);
    // Copying the raw bytes checks the layout in memory, which code that reads a canvas as plain
    // bytes depends on.
    uint8_t bytes[4];
    memcpy(bytes, &color, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 4);
    color.setColor(40, 10, 20, 30);
    EXPECT_TRUE(pixelIs(color, 10, 20, 30, 40));
    EXPECT_TRUE(pixelIs(Rgba(), 0, 0, 0, 0));
}

TEST(Bitmap, NewBitmapIsEmptyAndAllocationFollowsSize) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.hasData());
    EXPECT_FALSE(bitmap.isValid());
    EXPECT_EQ(bitmap.getRGBA(), nullptr);
    bitmap.m_width = 3;
    bitmap.m_hight = 2;
    ASSERT_TRUE(bitmap.allocateBitmap());
    EXPECT_TRUE(bitmap.isValid());
    EXPECT_EQ(bitmap.getPixelLenth(), 6u);
    // Rows are stored one after another: 1 * 3 + 2 = 5.
    EXPECT_EQ(bitmap.getAddr(2, 1), bitmap.getRGBA() + 5);
    bitmap.resetBitmap();
    EXPECT_FALSE(bitmap.hasData());
    EXPECT_EQ(bitmap.m_width, 3u);
}

// For alpha 128, 200 becomes 128 * 200 >> 8 = 100 and 255 becomes 127. The same formula would turn
// an opaque 200 into 199, so opaque colours have to skip it.
TEST(Bitmap, EraseColorPremultipliesTranslucentColors) {
    struct Case {
        Rgba color;
        int r, g, b, a;
    };
    const Case cases[] = {
        {Rgba(255, 200, 100, 50), 200, 100, 50, 255},  // opaque: unchanged
        {Rgba(128, 200, 100, 255), 100, 50, 127, 128},  // (alpha * c) >> 8
        {Rgba(0, 200, 100, 50), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        bitmap.m_width = 2;
        bitmap.m_hight = 2;
        ASSERT_TRUE(bitmap.allocateBitmap());
        bitmap.eraseColor(c.color);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(pixelIs(bitmap.getRGBA()[i], c.r, c.g, c.b, c.a)) << i;
    }
}

TEST(Bitmap, SwapExchangesPixelsAndSize) {
    Bitmap a, b;
    a.m_width = 2;
    a.m_hight = 1;
    ASSERT_TRUE(a.allocateBitmap());
    // Finding this same address in b afterwards shows that the buffer changed hands without a
    // pixel copy.
    Rgba* pixels = a.getRGBA();
    a.swap(&b);
    EXPECT_FALSE(a.hasData());
    EXPECT_EQ(a.m_width, 0u);
    EXPECT_EQ(b.getRGBA(), pixels);
    EXPECT_EQ(b.m_width, 2u);
    EXPECT_EQ(b.m_hight, 1u);
}

TEST(Bitmap, DebugBitmapHasRedGreenBlueBands) {
    std::unique_ptr<Bitmap> bitmap(Bitmap::getDebugBitmap());
    ASSERT_TRUE(bitmap->isValid());
    EXPECT_EQ(bitmap->m_width, 64u);
    EXPECT_EQ(bitmap->m_hight, 64u);
    // The samples sit on both sides of each band edge: red ends at row 19, green covers 20 to 39,
    // blue starts at 40.
    EXPECT_TRUE(pixelIs(*bitmap->getAddr(63, 19), 255, 0, 0, 255));
    EXPECT_TRUE(pixelIs(*bitmap->getAddr(0, 20), 0, 255, 0, 255));
    EXPECT_TRUE(pixelIs(*bitmap->getAddr(5, 39), 0, 255, 0, 255));
    EXPECT_TRUE(pixelIs(*bitmap->getAddr(5, 40), 0, 0, 255, 255));
    EXPECT_TRUE(pixelIs(*bitmap->getAddr(63, 63), 0, 0, 255, 255));
}

TEST(BitmapDeathTest, AllocatingWithoutSizeOrOverPixelsStops) {
    EXPECT_DEATH(
        {
            Bitmap empty;
            empty.allocateBitmap();
        },
        "m_data == NULL && m_width \\* m_hight > 0");
    EXPECT_DEATH(
        {
            Bitmap twice;
            twice.m_width = twice.m_hight = 1;
            twice.allocateBitmap();
            twice.allocateBitmap();
        },
        "m_data == NULL");
}

TEST(FileData, ReadsInChunksUntilTheEnd) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    FileData data(bytes, 5);
    unsigned char out[8] = {};
    struct Step {
        int32_t ask, got, position;
    };
    // The steps share one read position. Zero and negative requests leave it alone, and asking for
    // 10 with 3 left gives 3.
    const Step steps[] = {{2, 2, 2}, {0, 0, 2}, {-3, 0, 2}, {10, 3, 5}, {1, 0, 5}};
    for (const Step& s : steps) {
        EXPECT_EQ(data.ReadData(out, s.ask), s.got) << s.ask;
        EXPECT_EQ(data.position(), s.position);
    }
    // Each read writes from the start of out, so the second one replaced 1, 2 with 3, 4, 5.
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
}

TEST(FileData, HoldsItsOwnCopyAndReleasesIt) {
    unsigned char bytes[] = {7, 8};
    FileData data;
    EXPECT_EQ(data.size(), 0);
    unsigned char out = 0;
    EXPECT_EQ(data.ReadData(&out, 1), 0);
    data.SetData(bytes, 2);
    // Changing the source after SetData must not show in the next read, which still gives 7.
    bytes[0] = 0;
    EXPECT_EQ(data.ReadData(&out, 1), 1);
    EXPECT_EQ(out, 7);
    data.ReleaseData();
    EXPECT_EQ(data.bytes(), nullptr);
    EXPECT_EQ(data.size(), 0);
    EXPECT_EQ(data.position(), 0);
}
