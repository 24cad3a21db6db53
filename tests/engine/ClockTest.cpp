#include <gtest/gtest.h>

#include <time.h>

#include "engine/base/Clock.h"

namespace {

long long monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

TEST(ClockTest, TheMonotonicClockIsInUseUnlessAnotherIs) {
    const long long before = monotonicMicros();
    const long long now = engine::clockMicros();
    EXPECT_GE(now, before);
    EXPECT_LE(now, monotonicMicros());
}

// What the film export and tests do: a stepped clock in use moves every reader of
// clockMicros, nested guards give the clock before them back in reverse order.
TEST(ClockTest, ASteppedClockInUseMovesOnlyWhenToldAndIsGivenBack) {
    engine::SteppedClock outer(5'000'000);
    {
        engine::ClockInUse outerInUse(outer);
        EXPECT_EQ(engine::clockMicros(), 5'000'000);
        outer.advanceMicros(3'000);
        EXPECT_EQ(engine::clockMicros(), 5'003'000);
        {
            engine::SteppedClock inner(42);
            engine::ClockInUse innerInUse(inner);
            EXPECT_EQ(engine::clockMicros(), 42);
            inner.setMicros(1'000);
            EXPECT_EQ(engine::clockMicros(), 1'000);
        }
        EXPECT_EQ(engine::clockMicros(), 5'003'000);
    }
    const long long before = monotonicMicros();
    EXPECT_GE(engine::clockMicros(), before);
}

}  // namespace
