#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/StagePlayerController.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"
#include "player/MediaReader.h"
#include "player/VideoLayerFixture.h"
#include "support/TestSupport.h"

namespace {

using clipfixture::ClipPlan;

constexpr long long kClipStartMs = 1000;

// The picture of a clip of `pictures` at fps due at clip time t (whole ms of the play
// clock): the last whose stamp (ms, rounded) is not after t, allowing the millisecond the
// stamp's rounding and the clock's truncation can put between a picture and its frame.
int dueAt(int fps, int pictures, long long clipTimeMs) {
    int due = 0;
    for (int n = 1; n < pictures && (n * 1000 + fps / 2) / fps <= clipTimeMs + 1; ++n) due = n;
    return due;
}

// Clips every test shares, with numbered pictures.
struct LayerClips {
    testsupport::TempDir dir;
    std::string small = dir.file("small.mp4");    // 160 x 96, pictures 0..11
    std::string large = dir.file("large.mp4");    // 320 x 192, pictures 500..529
    std::string single = dir.file("single.mp4");  // 320 x 192, picture 700 alone
    std::string fast = dir.file("fast.mp4");      // 160 x 96, 60 fps, pictures 0..59
    std::string thirty = dir.file("thirty.mp4");  // 160 x 96, 30 fps, pictures 0..44
    bool ok = false;

    LayerClips() {
        ClipPlan plan;
        plan.frames = 12;
        ok = clipfixture::makeClip(small, plan);
        plan.width = 320;
        plan.height = 192;
        plan.frames = 30;
        plan.firstNumber = 500;
        ok = ok && clipfixture::makeClip(large, plan);
        plan.frames = 1;
        plan.firstNumber = 700;
        ok = ok && clipfixture::makeClip(single, plan);
        ClipPlan sixty;
        sixty.fps = 60;
        sixty.frames = 60;
        sixty.gopSize = 30;
        ok = ok && clipfixture::makeClip(fast, sixty);
        ClipPlan thirtyFps;
        thirtyFps.fps = 30;
        thirtyFps.frames = 45;
        ok = ok && clipfixture::makeClip(thirty, thirtyFps);
    }
};

class VideoLayerTest : public VideoLayerSceneTest<LayerClips> {
protected:
    void TearDown() override {
        if (m_layer) m_layer->endDrawFrame();
        if (m_reader) m_reader->stop();
        VideoLayerSceneTest<LayerClips>::TearDown();
    }

    // Starts a reader for path and opens the layer's drawing, the way a video item does.
    // losslessPipeline: the reader in render mode whatever the layer's mode.
    // The play clock starts at the clip's start.
    void play(const std::string& path, bool losslessPipeline = false) {
        if (m_reader) m_reader->stop();
        m_reader = std::make_shared<MediaReader>(path, losslessPipeline || m_layer->waitsForPictures());
        setPlayTime(kClipStartMs);
        m_layer->setClipStart(kClipStartMs);
        m_reader->start([this](int width, int height) { m_layer->setParams(width, height, m_reader); });
        m_layer->beginDrawFrame();
    }

    std::shared_ptr<MediaReader> m_reader;
};

// At each draw the live layer shows the newest picture whose stamp is not after the
// clip's time, whatever the clip's rate: not one picture per frame, which at 30
// frames a second runs a 25 fps clip 1.2 x fast and a 60 fps clip at half speed.
// The pipeline loses no picture, so the layer's rule alone decides what is shown.
TEST_F(VideoLayerTest, ShowsThePictureDueAtTheClipsTimeAtEachDraw) {
    struct Case {
        const std::string& path;
        int fps;
        int pictures;
    } cases[] = {{sClips->small, 25, 12}, {sClips->fast, 60, 60}};
    m_playClockStepMs = 33;  // the frames of a 30 fps loop
    for (const Case& c : cases) {
        useLayer(VideoLayer::Options());  // no picture of the clip before on screen
        play(c.path, true);
        std::vector<int> drawn;
        for (int frame = 0; frame < 200 && !(drawn.size() >= 2 && drawn.back() == c.pictures - 1 &&
                                               drawn[drawn.size() - 2] == c.pictures - 1);
             ++frame) {
            const int shown = stepAndRead(160, 96);
            if (shown == kBlank) continue;
            drawn.push_back(shown);
            const int due = dueAt(c.fps, c.pictures, m_playTimeMs - kClipStartMs);
            // Picture 0 opened the gate: 1 stands in until it is due.
            EXPECT_LE(shown, std::max(due, 1)) << c.fps << " fps, clip time " << m_playTimeMs - kClipStartMs;
            EXPECT_GE(shown, due - 1) << c.fps << " fps, clip time " << m_playTimeMs - kClipStartMs;
        }
        ASSERT_FALSE(drawn.empty()) << c.fps << " fps";
        EXPECT_GE(drawn.front(), 1) << c.fps << " fps: picture 0 only opens the gate";
        // The clip's last picture stays on screen, drawn again every frame.
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_EQ(drawn.back(), c.pictures - 1) << c.fps << " fps";
        EXPECT_EQ(drawn[drawn.size() - 2], c.pictures - 1) << c.fps << " fps";
        m_layer->endDrawFrame();
    }
}

TEST_F(VideoLayerTest, DrawsNothingBeforeAPictureIsConvertedNorAfterTheControllersStop) {
    testsupport::FakeClock clock;
    play(sClips->small);
    frames(1);  // the reader has just started: at most the gate picture is there
    EXPECT_NE(shownNumber(160, 96), 0);
    for (int i = 0; i < 4; ++i) stepAndRead(160, 96);
    ASSERT_NE(shownNumber(160, 96), kBlank);
    const auto& controller = StagePlayerController::getInstance();
    controller->resetForTest();
    ASSERT_EQ(controller->setDataSource("", "{}", "", false, false), 0);
    ASSERT_EQ(controller->stop(), 0);
    controller->resetForTest();
    EXPECT_EQ(stepAndRead(160, 96), kBlank);
    EXPECT_EQ(stepAndRead(160, 96), kBlank);
}

// The layer never keeps a reader alive: once its item released it, nothing is drawn.
TEST_F(VideoLayerTest, DrawsNothingOnceTheReaderIsReleased) {
    testsupport::FakeClock clock;
    play(sClips->large);
    for (int i = 0; i < 4; ++i) stepAndRead(320, 192);
    ASSERT_NE(shownNumber(320, 192), kBlank);
    std::weak_ptr<MediaReader> released = m_reader;
    m_reader.reset();
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(stepAndRead(320, 192), kBlank);
}

TEST_F(VideoLayerTest, PausedLayerKeepsItsLastPictureOnScreen) {
    testsupport::FakeClock clock;
    play(sClips->large);
    stepUntil(320, 192, [](int shown) { return shown >= 501; });
    m_reader->puase();
    m_layer->pause();
    // The few pictures already converted are still taken, then the picture comes to rest.
    for (int i = 0; i < 12; ++i) stepAndRead(320, 192);
    const int resting = shownNumber(320, 192);
    EXPECT_GE(resting, 501);
    EXPECT_EQ(stepAndRead(320, 192), resting);
    EXPECT_EQ(stepAndRead(320, 192), resting);
    m_reader->resume();
    m_layer->resume();
    EXPECT_GT(stepUntil(320, 192, [&](int shown) { return shown > resting; }), resting);
}

// Each picture keeps its own size: the first clip's last picture, still on screen
// while the next clip has only delivered its gate picture, is drawn as it was.
TEST_F(VideoLayerTest, ClipsOfDifferentSizesOneAfterAnother) {
    testsupport::FakeClock clock;
    play(sClips->small);
    ASSERT_EQ(stepUntil(160, 96, [](int shown) { return shown == 11; }), 11);
    m_layer->endDrawFrame();

    play(sClips->single);  // 320 x 192, one picture: it opens the gate and is never drawn
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stepAndRead(160, 96), 11) << "frame " << i;
    m_layer->endDrawFrame();

    play(sClips->large);
    const int shown = stepUntil(320, 192, [](int number) { return number >= 501; });
    EXPECT_GE(shown, 501);
    EXPECT_LE(shown, 529);
}

TEST_F(VideoLayerTest, ANewItemGetsANewProgramAndTextureAndLogsASecondBegin) {
    testsupport::LogCapture log;
    play(sClips->small);
    engine::GLProgram* first = engine::GLProgramCache::getInstance()->getGLProgram("VideoShader");
    ASSERT_NE(first, nullptr);
    first->retain();
    m_layer->beginDrawFrame();
    EXPECT_TRUE(log.contains("is drawing, can't create texture again"));
    EXPECT_EQ(engine::GLProgramCache::getInstance()->getGLProgram("VideoShader"), first);
    m_layer->endDrawFrame();
    m_layer->beginDrawFrame();
    EXPECT_NE(engine::GLProgramCache::getInstance()->getGLProgram("VideoShader"), first);
    EXPECT_EQ(log.count("reInit GL program"), 2u);
    first->release();
}

// Leaves a GL error behind when the renderer reaches it: drawn before the layer's
// own command, it stands for a GL fault in the middle of the layer's drawing.
class GlErrorNode : public engine::Node {
public:
    void draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t) override {
        m_command.init(getGlobalZOrder());
        m_command.func = [] { glEnable(GL_TEXTURE_2D); };  // not a GL ES 2.0 capability: GL_INVALID_ENUM
        renderer->addCommand(m_command);
    }

private:
    engine::CustomCommand m_command;
};

TEST_F(VideoLayerTest, AGlErrorIsLoggedAndDrawingGoesOn) {
    testsupport::LogCapture log;
    auto* faulty = new GlErrorNode();
    faulty->autorelease();
    m_layer->addChild(faulty);
    play(sClips->small, true);
    int shown = kBlank;
    for (int i = 0; i < 4; ++i) shown = stepAndRead(160, 96);
    EXPECT_GE(shown, 1);
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || (line.find("OpenGL error 0x0500 in ") == 0 && line.find("VideoLayer.cpp drawFrame ") !=
                                                                              std::string::npos);
    EXPECT_TRUE(logged);
}

// The render mode shows the picture due at the frame's clip time: every picture
// decoded (a 60 fps clip is not thinned), none dropped when the render is slow, and a
// clip at the film's own rate shows picture k in frame k.
TEST_F(VideoLayerTest, RenderModeShowsThePictureDueAtEachFramesClipTime) {
    struct Case {
        const std::string& path;
        int fps;
        int pictures;
    } cases[] = {{sClips->fast, 60, 60}, {sClips->thirty, 30, 45}};
    for (const Case& c : cases) {
        useWaitingLayer();
        play(c.path);
        for (int frame = 0; frame < 40; ++frame) {
            // Frame k of a 30 fps film shows play time floor(k x 10^6 / 30) us, whole ms on the clock.
            const long long clipTime = frame * 1000LL / 30;
            // A slow render: long enough for the live decoder to call its pictures late.
            if (frame == 5) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs + clipTime));
            frames(1);
            const int shown = shownNumber(160, 96);
            EXPECT_EQ(shown, dueAt(c.fps, c.pictures, clipTime)) << c.fps << " fps, clip time " << clipTime;
            if (c.fps == 30) {
                EXPECT_EQ(shown, frame) << "a picture a frame";
            }
        }
        // Past the clip's end the last picture stays.
        EXPECT_TRUE(m_layer->prepareFrame(kClipStartMs + 5000));
        frames(1);
        EXPECT_EQ(shownNumber(160, 96), c.pictures - 1) << c.fps << " fps";
        EXPECT_FALSE(m_layer->hasStalled());
        m_layer->endDrawFrame();
    }
}

TEST_F(VideoLayerTest, RenderModeReportsAClipThatMakesNoProgress) {
    testsupport::LogCapture log;
    useWaitingLayer(300);
    play(sClips->small);
    ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs));
    m_reader->puase();  // nothing more comes out of the pipeline
    EXPECT_FALSE(m_layer->prepareFrame(kClipStartMs + 10'000));
    EXPECT_TRUE(m_layer->hasStalled());
    EXPECT_TRUE(log.contains("video clip made no progress for 300 ms"));
    EXPECT_FALSE(m_layer->prepareFrame(kClipStartMs + 10'033));  // stays failed
    m_layer->endDrawFrame();
    EXPECT_TRUE(m_layer->hasStalled());
}

TEST_F(VideoLayerTest, RenderModeKeepsTheLastPictureOfAPipelineThatEnded) {
    useWaitingLayer(300);
    play(sClips->single);
    ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs + 2000));
    frames(1);
    EXPECT_EQ(shownNumber(320, 192), 700);  // no gate in render mode
    ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs + 4000));
    frames(1);
    EXPECT_EQ(shownNumber(320, 192), 700);
    EXPECT_FALSE(m_layer->hasStalled());
}

// The draw takes only what is ready: live, it redraws the last picture of a stalled
// pipeline; in render mode it draws while another thread waits in prepareFrame.
TEST_F(VideoLayerTest, DrawingNeverWaitsForThePipeline) {
    testsupport::FakeClock clock;
    play(sClips->large);
    for (int i = 0; i < 3; ++i) stepAndRead(320, 192);
    m_reader->puase();
    for (int i = 0; i < 12; ++i) stepAndRead(320, 192);
    const int live = shownNumber(320, 192);
    frames(3);  // nothing new is coming: these return with the same picture
    EXPECT_EQ(shownNumber(320, 192), live);
    m_layer->endDrawFrame();

    useWaitingLayer();
    play(sClips->large);
    ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs));
    m_reader->puase();
    std::atomic<bool> prepared{false};
    std::thread render([&] {
        m_layer->prepareFrame(kClipStartMs + 10'000);
        prepared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    frames(3);
    EXPECT_EQ(shownNumber(320, 192), 500);
    EXPECT_FALSE(prepared);
    m_reader->resume();
    render.join();
    frames(1);
    EXPECT_EQ(shownNumber(320, 192), 529);
}

}  // namespace
