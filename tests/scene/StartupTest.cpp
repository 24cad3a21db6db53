/*
 * Checks how the engine starts, how the 960 x 540 design space maps onto surfaces of other shapes,
 * and how the frame loop behaves in real time. The tests built on SceneTest draw frames on request
 * and read pixels back. RealTimeEngineTest goes through the exported Tavo calls instead, where the
 * loop runs on its own GL thread, so its tests sleep or poll and compare with slack.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <thread>

#include "PixelsCapture.h"
#include "SceneFixture.h"
#include "TavoEngine.h"
#include "TavoInterface.h"
#include "engine/platform/GLView.h"
#include "player/VideoLayer.h"

using namespace scenetest;

namespace {

class StartupTest : public SceneTest {};

TEST_F(StartupTest, HooksRunInOrderAndSetUpTheViewAndTheScene) {
    const engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    EXPECT_EQ((std::array<int, 6>{attrs.redBits, attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits,
                                  attrs.stencilBits}),
              (std::array<int, 6>{8, 8, 8, 8, 24, 8}));

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    // This assert and the one on the layer count end the test before a null view is dereferenced
    // or a missing layer is indexed.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "TavoGame");
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(view->getDesignResolutionSize().width, 960);
    EXPECT_EQ(view->getDesignResolutionSize().height, 540);
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::NO_BORDER);
    EXPECT_EQ(director->getRunningScene(), scene());

    // Layers bottom to top: video, pictures, texts.
    const auto& layers = scene()->getChildren();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_NE(dynamic_cast<VideoLayer*>(layers[0]), nullptr);
    EXPECT_EQ(layers[1], scene()->getScaleLayer());
    EXPECT_EQ(layers[2], scene()->getTextLayer());

    EXPECT_EQ(PixelsCapture::getCaptureInstance()->getWidth(), 960);
    EXPECT_EQ(PixelsCapture::getCaptureInstance()->getHeight(), 540);

    // Every log line containing a step's text adds that step, in log order. The list must match
    // exactly, so a step logged twice fails the test just like a missing or misplaced one.
    std::vector<std::string> order;
    for (const auto& line : log.lines()) {
        for (const char* step : {"application init", "applicationDidFinishLaunching", "libversion:1.1.2"}) {
            if (line.find(step) != std::string::npos) order.push_back(step);
        }
    }
    EXPECT_THAT(order, ::testing::ElementsAre("application init", "applicationDidFinishLaunching",
                                              "libversion:1.1.2"));
}

struct SurfaceCase {
    const char* name;
    int width;
    int height;
    float visibleWidth;
    float visibleHeight;
    // Device pixel near the bottom-left corner: shows the square at design (0, 0)
    // when the surface shows the design's left edge, the background when it is cropped.
    Pixel bottomLeft;
    // Test listings show the case by name.
    friend void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }
};

class SurfaceTest : public SceneTest, public ::testing::WithParamInterface<SurfaceCase> {
protected:
    // The base SetUp is not called, because the engine has to start with the surface size of the
    // case. With black as the clear colour, any part of the surface the design leaves bare reads
    // black and fails the green checks.
    void SetUp() override {
        engine::Director::getInstance()->setClearColor(engine::Color4F(0, 0, 0, 1));
        startEngine(GetParam().width, GetParam().height);
    }
};

TEST_P(SurfaceTest, DesignSizeFillsTheSurfaceWithoutBorders) {
    const SurfaceCase& c = GetParam();
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    EXPECT_NEAR(view->getVisibleSize().width, c.visibleWidth, 0.5);
    EXPECT_NEAR(view->getVisibleSize().height, c.visibleHeight, 0.5);
    EXPECT_EQ(PixelsCapture::getCaptureInstance()->getWidth(), c.width);

    // A green backdrop over the whole design space, a blue square at its origin (id 11)
    // and a red one around its centre (id 12).
    scene()->getScaleLayer()->addChild(engine::LayerColor::create(engine::Color4B(0, 255, 0, 255)));
    load(document(swatch(11, 0, 5000, 0, 0) + "," + swatch(12, 0, 5000, 430, 220)));
    play();

    // The bottom-left corner is checked separately because its colour depends on the case. For 720
    // x 1280 the points are (718, 1), (1, 1278) and (718, 1278).
    for (const auto& corner : {std::pair<int, int>{c.width - 2, 1}, {1, c.height - 2}, {c.width - 2, c.height - 2}}) {
        EXPECT_EQ(framePixel(corner.first, corner.second), kGreen) << corner.first << "," << corner.second;
    }
    EXPECT_EQ(framePixel(c.width / 2, c.height / 2), kRed);
    EXPECT_EQ(framePixel(1, 1), c.bottomLeft);
}

// NO_BORDER takes the larger of the two scales. For 720 x 1280 these are 0.75 and 2.37, so the
// full height of 540 shows but only 720 / 2.37 = 303.75 of the width. About 328 design pixels are
// cropped on each side, which hides the blue square and leaves green in the corner.
INSTANTIATE_TEST_SUITE_P(Surfaces, SurfaceTest,
                         ::testing::Values(SurfaceCase{"Landscape1280x720", 1280, 720, 960, 540, kBlue},
                                           SurfaceCase{"Portrait720x1280", 720, 1280, 303.75f, 540, kGreen}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exported start: the engine's own GL thread at 30 fps on the real clock.
class RealTimeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller is a shared instance, so it is reset before the start and again after the
        // engine has stopped.
        StagePlayerController::getInstance()->resetForTest();
        ASSERT_EQ(TavoEngineStart(960, 540), 0);
    }
    void TearDown() override {
        TavoEngineStop();
        StagePlayerController::getInstance()->resetForTest();
    }

    // Frames drawn so far, read on the GL thread.
    static unsigned long long framesDrawn() {
        // The task shares ownership of the promise, so it can still set the value if it runs after
        // the wait below has given up. In that case the caller gets 0.
        auto done = std::make_shared<std::promise<unsigned long long>>();
        std::future<unsigned long long> result = done->get_future();
        EngineRunner::getInstance().runOnGLThread(
            [done] { done->set_value(engine::Director::getInstance()->getTotalFrames()); });
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return 0;
        return result.get();
    }

    static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TEST_F(RealTimeEngineTest, FrameLoopRunsAtThirtyFramesPerSecond) {
    const unsigned long long first = framesDrawn();
    const auto start = std::chrono::steady_clock::now();
    sleepMs(1000);
    const unsigned long long last = framesDrawn();
    // The rate uses the measured time, because a sleep may last longer than asked: 31 frames in
    // 1.03 s count as 30.1 fps.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = (last - first) / seconds;
    EXPECT_GT(fps, 15);
    EXPECT_LT(fps, 33);
}

// Two clocks are compared: the play time reported through the interface, which needs frames, and
// the core's own play time, which does not. The second marker at 60000 ms keeps the film from
// ending during the test.
TEST_F(RealTimeEngineTest, BackgroundStopsTheFrameDriverWhileTheCoreClockRuns) {
    testsupport::TempDir dir;
    ASSERT_EQ(TavoSetDataSource("", R"({"version":"1","design_width":960,"design_height":540,"audio":[],)"
                                    R"("sprite":[{"type":8,"start_time":0,"duration":0,"source":"","id":5},)"
                                    R"({"type":8,"start_time":60000,"duration":0,"source":"","id":6}]})",
                                dir.path(), true, true),
              0);
    // Loading finishes some time after the call returns, so the duration is polled for up to about
    // 2 s. The wait for 100 ms of play time below works the same way.
    for (int i = 0; i < 100 && TavoGetDuration() == 0; ++i) sleepMs(20);
    TavoPlay(false);
    for (int i = 0; i < 100 && TavoGetCurrentPlayTime() < 100; ++i) sleepMs(20);
    ASSERT_GE(TavoGetCurrentPlayTime(), 100);

    TavoEngineBackground();
    // A frame already under way may still finish after the call, so the count is taken only after
    // this pause.
    sleepMs(150);
    const unsigned long long framesInBackground = framesDrawn();
    const long long reported = TavoGetCurrentPlayTime();
    const long long coreTime = EngineRunner::getInstance().getScene()->getCore()->getPlayTime();
    sleepMs(400);
    EXPECT_EQ(framesDrawn(), framesInBackground);
    EXPECT_EQ(TavoGetCurrentPlayTime(), reported);  // nobody reports while the frame driver is stopped
    // 400 ms were slept, so 100 ms are left as slack for timing.
    EXPECT_GE(EngineRunner::getInstance().getScene()->getCore()->getPlayTime(), coreTime + 300);

    TavoEngineForeground();
    sleepMs(300);
    EXPECT_GT(framesDrawn(), framesInBackground);
    // Compared with the value frozen in the background, so this shows that reporting has resumed.
    EXPECT_GE(TavoGetCurrentPlayTime(), reported + 300);
}

}  // namespace
