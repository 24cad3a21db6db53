#include <gtest/gtest.h>

#include "render/FrameClock.h"

namespace {

struct FrameCase {
    long long ms;
    int fps;
    long long shown;  // the frame on screen at ms
    long long count;  // frames of a film ms long
};

// Every rate the commands take (1 to 240): frame k is drawn at floor(k x 10^6 / fps) us.
TEST(FrameClockTest, FramesAreDrawnOnTheFloorOfTheirTimeAndCoverTheDuration) {
    const FrameCase cases[] = {
        {0, 30, 0, 0},     {1, 30, 0, 1},      {33, 30, 0, 1}, {34, 30, 1, 2},   {1000, 30, 30, 30},
        {1010, 30, 30, 31}, {428, 7, 2, 3},    {429, 7, 3, 4}, {6000, 15, 90, 90}, {5, 240, 1, 2},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(frameShownAt(c.ms, c.fps), c.shown) << c.ms << " ms at " << c.fps << " fps";
        EXPECT_EQ(filmFrameCount(c.ms, c.fps), c.count) << c.ms << " ms at " << c.fps << " fps";
        // The frame shown is drawn at or before ms, the next one after it.
        EXPECT_LE(frameTimeMicros(c.shown, c.fps), c.ms * 1000);
        EXPECT_GT(frameTimeMicros(c.shown + 1, c.fps), c.ms * 1000);
    }
}

}  // namespace
