#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>

#include "PixelsCapture.h"
#include "SceneFixture.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"

using namespace scenetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// A pixel of a decoded image, top row first.
Pixel imagePixel(const engine::Image& image, int x, int y) {
    const int channels = image.hasAlpha() ? 4 : 3;
    const unsigned char* p = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * channels;
    return {p[0], p[1], p[2], channels == 4 ? p[3] : 255};
}

class ScreenshotTest : public SceneTest {
protected:
    testsupport::TempDir dir;
};

TEST_F(ScreenshotTest, DelayedCaptureWritesTheWholeSceneAsA760x428PngAndTellsTheHost) {
    // Blue square at the design origin (id 11), red one at the top right (id 12).
    load(document(swatch(11, 0, 5000, 0, 0) + "," + swatch(12, 0, 5000, 860, 440)));
    play();

    scene()->delayImageCapture(0.5f, dir.path(), "shot.png");
    frames(13);  // 0.43 s
    EXPECT_FALSE(exists(dir.file("shot.png")));
    EXPECT_THAT(host.takeScreenshots(), IsEmpty());
    frames(4);  // 0.57 s
    ASSERT_TRUE(exists(dir.file("shot.png")));
    EXPECT_THAT(host.takeScreenshots(), ElementsAre(dir.path() + "shot.png"));
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("shot.png"));  // nothing written on the way stays

    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(dir.file("shot.png")));
    ASSERT_EQ(image.getWidth(), 760);
    ASSERT_EQ(image.getHeight(), 428);
    // 100 design pixels are 79 x 79 of the picture.
    EXPECT_EQ(imagePixel(image, 30, 427 - 30), kBlue);
    EXPECT_EQ(imagePixel(image, 759 - 30, 30), kRed);
    // What no item covers stays transparent in the shot.
    EXPECT_EQ(imagePixel(image, 380, 214), (Pixel{0, 0, 0, 0}));

    // The scene is itself again, and the engine keeps writing into the screenshot directory.
    EXPECT_FLOAT_EQ(scene()->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(scene()->getScaleY(), 1.0f);
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), dir.path());
    frames();
    EXPECT_EQ(framePixel(50, 50), kBlue);
    EXPECT_EQ(framePixel(910, 490), kRed);
}

// A shot is written under a name that says whose it is until complete; what a killed process
// of this machine left that way goes before the next shot.
TEST_F(ScreenshotTest, HalfWrittenShotsOfAKilledProcessGoBeforeTheNextShot) {
    const std::string machine = testsupport::hostName();
    const std::string dead = std::to_string(testsupport::deadPid());
    const std::string deadLeft = "3_12_40.png.part-" + machine + "-" + dead + "-Ab3dEf";
    const std::string liveLeft = "3_12_40.png.part-" + machine + "-" + std::to_string(getppid()) + "-Ab3dEf";
    const std::string otherHostLeft = "3_12_40.png.part-tavo-farm-7-" + dead + "-Ab3dEf";
    for (const std::string& name : {deadLeft, liveLeft, otherHostLeft}) {
        testsupport::writeFile(dir.file(name), "half a shot");
        testsupport::ageBy(dir.file(name), 120);
    }
    load(document(swatch(11, 0, 5000)));
    play();
    scene()->delayImageCapture(0, dir.path(), "shot.png");
    frames(2);
    ASSERT_THAT(host.takeScreenshots(), ElementsAre(dir.path() + "shot.png"));
    EXPECT_FALSE(exists(dir.file(deadLeft)));
    EXPECT_TRUE(exists(dir.file(liveLeft)));
    EXPECT_TRUE(exists(dir.file(otherHostLeft)));
}

TEST_F(ScreenshotTest, ShotThatCannotBeWrittenIsNotReportedToTheHost) {
    load(document(swatch(11, 0, 5000)));
    play();
    const std::string missing = dir.path() + "missing/";
    scene()->delayImageCapture(0, missing, "shot.png");
    frames(2);
    EXPECT_TRUE(log.contains("captureView"));
    EXPECT_FALSE(exists(missing + "shot.png"));
    EXPECT_THAT(host.takeScreenshots(), IsEmpty());
    EXPECT_FLOAT_EQ(scene()->getScaleX(), 1.0f);
}

TEST_F(ScreenshotTest, ItemShotIsNamedAfterSceneCameraAndItem) {
    load(document(sceneMarker(3, 0) + R"(,{"type":7,"start_time":0,"duration":0,"source":"","id":12,"private":{}},)" +
                  swatch(40, 0, 5000)),
         dir.path());
    play();
    swatchById(40)->shoot(0);
    EXPECT_TRUE(log.contains("capture picture:3_12_40.png source:p.png capPath" + dir.path()));
    frames(4);  // the item lasts 5 s: 0.1 s
    EXPECT_TRUE(exists(dir.file("3_12_40.png")));
    EXPECT_THAT(host.takeScreenshots(), ElementsAre(dir.path() + "3_12_40.png"));
}

// The film export keeps only the frames: an item's shot is neither taken nor reported.
TEST_F(ScreenshotTest, AnEngineStartedWithoutScreenshotsTakesNone) {
    EngineRunner::getInstance().stop();
    startEngine(960, 540, false);
    load(document(swatch(40, 0, 5000)), dir.path());
    play();
    swatchById(40)->shoot(0);
    frames(4);
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());
    EXPECT_THAT(host.takeScreenshots(), IsEmpty());
    EXPECT_EQ(framePixel(50, 50), kGreen);
}

TEST_F(ScreenshotTest, WithoutAScreenshotDirectoryNoShotIsScheduled) {
    load(document(swatch(40, 0, 5000)), "");
    play();
    swatchById(40)->shoot(0);
    EXPECT_EQ(scene()->getNumberOfRunningActions(), 0u);
    frames(10);
    EXPECT_THAT(host.takeScreenshots(), IsEmpty());
}

struct DelayCase {
    const char* name;
    int durationMs;
    float requested;
    const char* logged;
    int framesBefore;  // frames after which the file must not exist yet (-1: none)
    int framesUntil;   // frames after which it must exist
    // Test listings show the case by name.
    friend void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }
};

class ShotDelayTest : public ScreenshotTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ShotDelayTest, DelayFollowsTheItemsDuration) {
    const DelayCase& c = GetParam();
    load(document(swatch(40, 0, c.durationMs)), dir.path());
    play();
    swatchById(40)->shoot(c.requested);
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    if (c.framesBefore >= 0) {
        frames(c.framesBefore);
        EXPECT_FALSE(exists(dir.file("0_0_40.png")));
    }
    frames(c.framesUntil - std::max(c.framesBefore, 0));
    EXPECT_TRUE(exists(dir.file("0_0_40.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Delays, ShotDelayTest,
    ::testing::Values(DelayCase{"Lasting150ms", 150, 0, "delay time:0.050000", 1, 3},
                      DelayCase{"Lasting202ms", 202, 0, "delay time:0.100000", 2, 5},
                      // A credits background shorter than a second: one second before its end is already past.
                      DelayCase{"NegativeDelay", 600, -0.4f, "delay time:-0.400000", -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenshotTest, ViewCaptureSavesTheFrameUprightAndCapturePixelsReadsBottomRowFirst) {
    load(document(swatch(11, 0, 5000, 0, 0)));
    play();
    frames();

    PixelsCapture* capture = PixelsCapture::getCaptureInstance();
    const std::shared_ptr<unsigned char> pixels = capture->capturePixels();
    const unsigned char* bottomLeft = pixels.get() + (10 * 960 + 10) * 4;
    EXPECT_EQ((Pixel{bottomLeft[0], bottomLeft[1], bottomLeft[2], bottomLeft[3]}), kBlue);

    EXPECT_EQ(capture->stageViewCapture(dir.file("view.png")), -1);
    EXPECT_TRUE(log.contains("save image 1"));
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(dir.file("view.png")));
    EXPECT_EQ(image.getWidth(), 960);
    EXPECT_EQ(imagePixel(image, 10, 539 - 10), kBlue);
    EXPECT_EQ(imagePixel(image, 10, 10), kOpaqueBlack);

    EXPECT_EQ(capture->stageViewCapture(dir.file("missing/view.png")), -1);
    EXPECT_TRUE(log.contains("save image 0"));
}

}  // namespace
