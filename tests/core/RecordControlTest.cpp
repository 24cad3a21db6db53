#include <gtest/gtest.h>

#include "PixelsCapture.h"
#include "core/StagePlayerController.h"
#include "support/TestSupport.h"

namespace {

// Without a GL view the read-back size is 0 x 0: a scaler could never convert a
// frame, so recording stays off instead of handing out nothing for a second per pull.
TEST(RecordControl, RecordingStaysOffWhenTheScalerRefusesTheSizes) {
    testsupport::LogCapture log;
    PixelsCapture::getCaptureInstance()->initCapture();
    ASSERT_EQ(PixelsCapture::getCaptureInstance()->getWidth(), 0);
    auto& controller = *StagePlayerController::getInstance();
    controller.startRecord(480, 270, 19);
    EXPECT_FALSE(controller.needRecord());
    EXPECT_TRUE(log.contains("refuse to scale 0 x 0 to 480 x 270"));

    std::shared_ptr<unsigned char> data;
    long long pts = 5;
    controller.getVideoFrameRawData(data, pts);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, 5);
    controller.stopRecord();
}

}  // namespace
