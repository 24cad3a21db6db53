#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "TavoEngine.h"
#include "TavoInterface.h"
#include "core/StagePlayerController.h"
#include "support/ClipFixture.h"
#include "support/TestSupport.h"

namespace {

constexpr int kWidth = 480;  // surface and recording
constexpr int kHeight = 270;
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 96;
constexpr int kPlanar = 19;
constexpr long long kClipMs = 3000;
// The clip's start, while the play clock already runs: the file opens (slowly on a
// loaded machine), picture 0 only opens the layer's gate, and the decoder thins the
// first pictures of a fast clip.
constexpr long long kStartUpMs = 500;

// The number drawn into the clip picture that fills the recorded I420 frame (stretched).
int recordedNumber(const unsigned char* i420) {
    int number = 0;
    for (int bit = 0; bit < clipfixture::kNumberBits; ++bit) {
        const int x = (bit * clipfixture::kBlock + clipfixture::kBlock / 2) * kWidth / kClipWidth;
        const int y = (clipfixture::kBlock / 2) * kHeight / kClipHeight;
        if (i420[y * kWidth + x] > 128) number |= 1 << bit;
    }
    return number;
}

class LiveVideoRecordTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { StagePlayerController::getInstance()->resetForTest(); }
    void TearDown() override {
        TavoStopRecord();
        TavoEngineStop();
        StagePlayerController::getInstance()->resetForTest();
    }
    testsupport::TempDir dir;
    testsupport::LogCapture log;  // the scene logs at debug level
};

// The host's path in real time: the engine's own frame loop at 30 frames a second,
// frames pulled as a host does. Each frame shows the clip picture due at its stamp,
// whatever the clip's rate (one picture per drawn frame ran a 25 fps clip 1.18 x
// fast and left a 60 fps clip behind).
TEST_P(LiveVideoRecordTest, EachRecordedFrameShowsTheClipPictureDueAtItsStamp) {
    const int fps = GetParam();
    clipfixture::ClipPlan plan;
    plan.fps = fps;
    plan.frames = static_cast<int>(kClipMs * fps / 1000);
    plan.gopSize = fps;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(clipfixture::makeClip(clip, plan));
    const std::string story = R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)"
                              R"({"type":10,"start_time":0,"duration":)" +
                              std::to_string(kClipMs) + R"(,"source":")" + clip + R"(","id":5}]})";

    ASSERT_EQ(TavoEngineStart(kWidth, kHeight), 0);
    ASSERT_EQ(TavoSetDataSource("", story, dir.path(), true, true), 0);
    for (int i = 0; i < 250 && TavoGetDuration() != kClipMs; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(TavoGetDuration(), kClipMs);
    TavoStartRecord(kWidth, kHeight, kPlanar);
    TavoPlay(false);

    int checked = 0;
    long long lastPts = -1;
    while (TavoGetPlayerState() == _PLAY) {
        std::shared_ptr<unsigned char> frame;
        long long pts = -1;
        TavoGetFrameRawData(frame, pts);
        if (!frame || pts < kStartUpMs) continue;
        lastPts = pts;
        // Picture n is stamped round(n x 1000 / fps) ms.
        const long long due = std::min<long long>((pts * fps + 500) / 1000, plan.frames - 1);
        EXPECT_NEAR(recordedNumber(frame.get()), due, 1) << fps << " fps, frame stamped " << pts;
        ++checked;
    }
    EXPECT_GE(lastPts, kClipMs - 200) << fps << " fps: the recording covers the clip";
    EXPECT_GE(checked, 30) << fps << " fps";
}

INSTANTIATE_TEST_SUITE_P(ClipRates, LiveVideoRecordTest, ::testing::Values(25, 30, 60),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

}  // namespace
