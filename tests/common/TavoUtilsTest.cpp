/*
 * Checks the helpers for number text, wall-clock time and pixel expansion against fixed values,
 * and the clock helper against gettimeofday readings taken on both sides of it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/TestSupport.h"
#include "common/TavoUtils.h"
#include "engine/base/Clock.h"

TEST(TavoUtils, IntToString) {
    EXPECT_EQ(Int_to_String(0), "0");
    EXPECT_EQ(Int_to_String(-42), "-42");
    EXPECT_EQ(Int_to_String(2147483647), "2147483647");
}

TEST(TavoUtils, WallClockIsGettimeofdayInMicroseconds) {
    // 2 s and 5 us make 2 * 1000000 + 5 = 2000005.
    EXPECT_EQ(timevalToMicros(timeval{2, 5}), 2000005);
    timeval before{}, after{};
    gettimeofday(&before, nullptr);
    const long long now = getCurrentTime();
    gettimeofday(&after, nullptr);
    EXPECT_GE(now, timevalToMicros(before));
    EXPECT_LE(now, timevalToMicros(after));
}

// The play clock is the monotonic clock in use; the wall clock stays the wall clock.
TEST(TavoUtils, WallClockIsNotThePlayClock) {
    testsupport::FakeClock clock(5'000'000);
    EXPECT_EQ(engine::clockMicros(), 5'000'000);
    // The bound lies in the year 2020, far above the substituted clock's 5000000, so a reading
    // taken from that clock would fail here.
    EXPECT_GT(getCurrentTime(), 1'600'000'000'000'000LL);
}

TEST(TavoUtils, Rgb888ToRgbx8888AlphaFollowsThirdByte) {
    const unsigned char src[] = {10, 20, 0, 0, 0, 1, 255, 255, 255};
    std::unique_ptr<unsigned char[]> dst(rgb888_to_rgbx8888_buffer(src, 3, 1));
    ASSERT_TRUE(dst);
    // The fourth byte repeats the third: 10, 20, 0 becomes 10, 20, 0, 0, and 0, 0, 1 becomes 0, 0,
    // 1, 1.
    const unsigned char expected[] = {10, 20, 0, 0, 0, 0, 1, 255, 255, 255, 255, 255};
    EXPECT_EQ(0, memcmp(dst.get(), expected, sizeof expected));
}

TEST(TavoUtils, Rgb888BufferRefusesBadArguments) {
    const unsigned char src[3] = {};
    EXPECT_EQ(rgb888_to_rgbx8888_buffer(nullptr, 1, 1), nullptr);
    EXPECT_EQ(rgb888_to_rgbx8888_buffer(src, 0, 1), nullptr);
    EXPECT_EQ(rgb888_to_rgbx8888_buffer(src, 1, -1), nullptr);
}
