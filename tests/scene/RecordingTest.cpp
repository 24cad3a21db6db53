#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SceneFixture.h"
#include "TavoInterface.h"

using namespace scenetest;
using ::testing::ElementsAreArray;

namespace {

constexpr int kPlanar = 19;
constexpr int kSemiPlanar = 21;

class RecordingTest : public SceneTest {
protected:
    void TearDown() override {
        TavoStopRecord();
        SceneTest::TearDown();
    }

    // Pulls `count` frames; their time stamps.
    static std::vector<long long> pull(int count) {
        std::vector<long long> stamps;
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<unsigned char> data;
            long long pts = -1;
            TavoGetFrameRawData(data, pts);
            if (data) stamps.push_back(pts);
        }
        return stamps;
    }
};

struct GateCase {
    const char* name;
    std::vector<long long> playTimes;
    std::vector<long long> handedOver;
    // Test listings show the case by name.
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class RecordGateTest : public RecordingTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(RecordGateTest, AtMostOneFramePer54MsOfPlayTime) {
    const GateCase& c = GetParam();
    load(document(swatch(11, 0, 60000)));
    play();
    TavoStartRecord(960, 540, kPlanar);
    ASSERT_TRUE(controller().needRecord());
    for (long long t : c.playTimes) {
        controller().setCurrentPlayTime(t);
        controller().captureScreenDataForRecord();
    }
    EXPECT_THAT(pull(static_cast<int>(c.handedOver.size())), ElementsAreArray(c.handedOver));
}

std::vector<long long> steps33From1000() {
    std::vector<long long> times;
    for (long long t = 1000; t < 1300; t += 33) times.push_back(t);
    return times;
}

INSTANTIATE_TEST_SUITE_P(Gate, RecordGateTest,
                         ::testing::Values(GateCase{"Steps33MsFrom1000", steps33From1000(),
                                                    {1000, 1066, 1132, 1198, 1264}},
                                           // A hand-over at play time 0 leaves the gate open for the next frame.
                                           GateCase{"FromZero", {0, 10, 20, 40, 80}, {0, 10, 80}},
                                           // A seek back restarts the gate from the earlier time.
                                           GateCase{"AfterASeekBack", {3000, 3033, 3066, 500, 533, 566, 600},
                                                    {3000, 3066, 500, 566}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, NothingIsCapturedUnlessPlaying) {
    load(document(swatch(11, 0, 60000)));
    TavoStartRecord(960, 540, kSemiPlanar);
    controller().setCurrentPlayTime(500);
    controller().captureScreenDataForRecord();  // _INITED
    ASSERT_EQ(controller().play(false), 0);
    TavoPause();
    controller().captureScreenDataForRecord();  // _PAUSE
    EXPECT_TRUE(pull(1).empty());
}

TEST_F(RecordingTest, StopRecordEndsTheScalerAndResetsTheGate) {
    load(document(swatch(11, 0, 60000)));
    play();
    TavoStartRecord(960, 540, kPlanar);
    controller().setCurrentPlayTime(1000);
    controller().captureScreenDataForRecord();
    TavoStopRecord();
    EXPECT_FALSE(controller().needRecord());

    std::shared_ptr<unsigned char> data;
    long long pts = 7;
    TavoGetFrameRawData(data, pts);  // no scaler: returns at once
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, 7);

    // A new recording hands over at once although only 10 ms of play time passed.
    TavoStartRecord(960, 540, kPlanar);
    controller().setCurrentPlayTime(1010);
    controller().captureScreenDataForRecord();
    EXPECT_THAT(pull(1), ElementsAreArray({1010LL}));
}

// The scaler was sized for the frame buffer of the engine that is gone; a later
// engine on another surface would hand it frames of the wrong size.
TEST_F(RecordingTest, StoppingTheEngineEndsTheRecording) {
    load(document(swatch(11, 0, 60000)));
    play();
    TavoStartRecord(960, 540, kPlanar);
    EngineRunner::getInstance().stop();
    EXPECT_FALSE(controller().needRecord());
    std::shared_ptr<unsigned char> data;
    long long pts = 7;
    TavoGetFrameRawData(data, pts);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, 7);
}

TEST_F(RecordingTest, HostStopsAndRestartsWhileTheFrameDriverCaptures) {
    load(document(swatch(11, 0, 60000)));
    play();
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 50; ++i) {
            TavoStartRecord(480, 270, i % 2 ? kPlanar : kSemiPlanar);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            TavoStopRecord();
        }
        done = true;
    });
    long long t = 0;
    while (!done) {
        controller().setCurrentPlayTime(t += 60);
        controller().captureScreenDataForRecord();
    }
    host.join();
    EXPECT_FALSE(controller().needRecord());
    TavoStartRecord(480, 270, kPlanar);
    controller().setCurrentPlayTime(t + 60);
    controller().captureScreenDataForRecord();
    EXPECT_THAT(pull(1), ElementsAreArray({t + 60}));
}

// A frame's stamp is the play time its picture shows: the frame is read back once
// it is drawn, not before (which gave the frame drawn one step earlier).
TEST_F(RecordingTest, EveryRecordedFrameShowsThePictureOfItsStamp) {
    // Red and blue squares in turn every 90 ms from 720 ms, in the same place: frames
    // handed over every 60 ms fall just after some of the switches, whatever the phase.
    constexpr long long kFirstMs = 720;
    constexpr long long kTurnMs = 90;
    std::string sprites;
    for (int turn = 0; turn < 8; ++turn) {
        const int id = 12 + 3 * (turn / 2) + (turn % 2) * 2;  // id % 3: 0 red, 2 blue
        sprites += (turn ? "," : "") + swatch(id, static_cast<int>(kFirstMs + turn * kTurnMs), kTurnMs);
    }
    load(document(sprites));
    play();
    playUntil(kFirstMs);
    TavoStartRecord(960, 540, kPlanar);
    playUntil(kFirstMs + 7 * kTurnMs);
    int seen = 0;
    for (;;) {
        std::shared_ptr<unsigned char> frame;
        long long pts = -1;
        TavoGetFrameRawData(frame, pts);
        if (!frame) break;
        ++seen;
        const bool red = (pts - kFirstMs) / kTurnMs % 2 == 0;
        // The swatches' 100 x 100 square at the bottom left; BT.601 luma of red 82, of blue 41.
        EXPECT_NEAR(frame.get()[490 * 960 + 50], red ? 82 : 41, 3) << "frame stamped " << pts;
    }
    EXPECT_GE(seen, 8);
}

struct YuvCase {
    const char* name;
    int colorFormat;
    int width;
    int height;
    // Test listings show the case by name.
    friend void PrintTo(const YuvCase& c, std::ostream* os) { *os << c.name; }
};

class RecordedColoursTest : public RecordingTest, public ::testing::WithParamInterface<YuvCase> {
protected:
    // Y, U, V of the upright frame at (x, y) from its top-left corner.
    std::array<int, 3> yuvAt(const unsigned char* frame, int x, int y) const {
        const YuvCase& c = GetParam();
        const int w = c.width;
        const int h = c.height;
        const unsigned char* chroma = frame + w * h;
        const int ci = (y / 2) * (w / 2) + x / 2;
        if (c.colorFormat == kPlanar) return {frame[y * w + x], chroma[ci], chroma[(w / 2) * (h / 2) + ci]};
        return {frame[y * w + x], chroma[ci * 2], chroma[ci * 2 + 1]};  // NV12: U then V
    }
};

MATCHER_P(NearYuv, expected, "") {
    for (int i = 0; i < 3; ++i)
        if (std::abs(arg[i] - expected[i]) > 3) return false;
    return true;
}

TEST_P(RecordedColoursTest, FramesAreUprightYuvOfTheScene) {
    const YuvCase& c = GetParam();
    // Red (id 12) at the top left, blue (id 11) at the bottom right.
    load(document(swatch(11, 0, 60000, 860, 0) + "," + swatch(12, 0, 60000, 0, 440)));
    play();
    frames();
    TavoStartRecord(c.width, c.height, c.colorFormat);
    frames();  // hands over the frame it draws

    std::shared_ptr<unsigned char> frame;
    long long pts = -1;
    TavoGetFrameRawData(frame, pts);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pts, controller().getCurrentPlayTime());

    const float s = c.width / 960.0f;
    auto at = [&](int designX, int designYFromTop) {
        return yuvAt(frame.get(), static_cast<int>(designX * s), static_cast<int>(designYFromTop * s));
    };
    // BT.601 limited range.
    EXPECT_THAT(at(50, 50), NearYuv(std::array<int, 3>{82, 90, 240}));    // red
    EXPECT_THAT(at(910, 490), NearYuv(std::array<int, 3>{41, 240, 110}));  // blue
    EXPECT_THAT(at(480, 270), NearYuv(std::array<int, 3>{16, 128, 128}));  // black
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordedColoursTest,
                         ::testing::Values(YuvCase{"I420SameSize", kPlanar, 960, 540},
                                           YuvCase{"NV12Halved", kSemiPlanar, 480, 270}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
