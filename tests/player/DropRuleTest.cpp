#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "player/VideoDecoder.h"
#include "support/TestSupport.h"

namespace {

// A decoder that is never started: only its drop rule and clock are exercised.
struct DropRule : ::testing::Test {
    DropRule() {
        packet_queue_init(&queue);
        decoder.seek(0);  // play clock 0 now
    }
    std::vector<bool> dropsFor(const std::vector<long long>& pts) {
        std::vector<bool> dropped;
        for (long long p : pts) dropped.push_back(decoder.needDropFrame(p));
        return dropped;
    }
    testsupport::FakeClock clock;
    PacketQueue queue;
    VideoDecoder decoder{nullptr, nullptr, nullptr, &queue};
};

std::vector<long long> evenlySpaced(int count, int fps, long long firstPts = 0) {
    std::vector<long long> pts;
    for (int n = 0; n < count; ++n) pts.push_back(firstPts + (n * 1000LL + fps / 2) / fps);
    return pts;
}

TEST_F(DropRule, KeepsEveryPictureOf25FpsHoweverLate) {
    clock.advanceMs(60'000);
    EXPECT_EQ(dropsFor(evenlySpaced(50, 25)), std::vector<bool>(50, false));
}

TEST_F(DropRule, Thins60FpsWhileCountedPicturesAverageUnder35Ms) {
    // pts 0 17 33 50 67 83 100 117 133 150 167 183
    const std::vector<bool> expected = {false, true, true, false, true, false,
                                        false, false, false, false, false, false};
    EXPECT_EQ(dropsFor(evenlySpaced(12, 60)), expected);
}

struct LateCase {
    const char* name;
    long long clockMs;  // play clock when the close picture arrives
    long long pausedMs; // paused before it arrives (excluded from the clock)
    bool dropped;
};

// How gtest shows the case in its summary of failures.
void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class DropRuleLateness : public DropRule, public ::testing::WithParamInterface<LateCase> {};

// Eight pictures 40 ms apart average 35 ms, so a ninth 10 ms after the last is
// dropped only when it is more than 200 ms late on the play clock.
TEST_P(DropRuleLateness, DropsACloseTogetherPictureOnlyWhenMoreThan200MsLate) {
    const LateCase& c = GetParam();
    ASSERT_EQ(dropsFor(evenlySpaced(8, 25)), std::vector<bool>(8, false));
    clock.advanceMs(c.clockMs);
    if (c.pausedMs) {
        decoder.puase();
        clock.advanceMs(c.pausedMs);
        decoder.resume();
    }
    EXPECT_EQ(decoder.needDropFrame(290), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Clock, DropRuleLateness,
                         ::testing::Values(LateCase{"OnTime", 300, 0, false}, LateCase{"JustLate", 491, 0, true},
                                           LateCase{"Late", 600, 0, true},
                                           LateCase{"PauseExcluded", 300, 5'000, false}),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

TEST_F(DropRule, SeekMovesThePlayClockToTheTarget) {
    ASSERT_EQ(dropsFor(evenlySpaced(8, 25)), std::vector<bool>(8, false));
    clock.advanceMs(20'000);
    decoder.seek(300);  // the clock reads 300: a picture at 290 is on time again
    EXPECT_FALSE(decoder.needDropFrame(290));
}

}  // namespace
