#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "model/NodeFactory.h"
#include "model/items/VideoNode.h"
#include "player/MediaReader.h"
#include "player/VideoLayerFixture.h"
#include "scene/SceneFixture.h"
#include "support/TestSupport.h"

namespace {

constexpr int kClipStartMs = 2500;

// A 160 x 96 clip of 150 numbered pictures at 25 fps (picture n at n * 40 ms), key frame every 12.
struct NodeClips {
    testsupport::TempDir dir;
    std::string clip = dir.file("clip.mp4");
    bool ok = false;

    NodeClips() {
        clipfixture::ClipPlan plan;
        plan.frames = 150;
        ok = clipfixture::makeClip(clip, plan);
    }
};

class VideoNodeTest : public VideoLayerSceneTest<NodeClips> {
protected:
    void TearDown() override {
        if (m_node) m_node->stopPlay();
        m_node.reset();
        VideoLayerSceneTest<NodeClips>::TearDown();
    }

    // The item as the document's parser builds it.
    std::shared_ptr<BaseNode> makeNode(const std::string& source) {
        const NodeBinding binding = NodeFactory::find(NodeKind::Video);
        EXPECT_TRUE(binding.create);
        if (!binding.create) return nullptr;
        return binding.create(NodeArgs{m_layer, NODE_TYPE_VIDEO, kClipStartMs, 6000, 7, 1, 2, source}, NodeParams{});
    }

    static int shownNumber() { return VideoLayerSceneTest<NodeClips>::shownNumber(160, 96); }
    int stepAndRead() { return VideoLayerSceneTest<NodeClips>::stepAndRead(160, 96); }

    std::shared_ptr<BaseNode> m_node;
};

// The decoder's seek lands on the key frame before the target and drops up to it.
TEST_F(VideoNodeTest, SeekingThePlayerInsideTheClipShowsThePictureAtTheClipTime) {
    testsupport::FakeClock clock;
    m_node = makeNode(sClips->clip);
    ASSERT_NE(dynamic_cast<VideoNode*>(m_node.get()), nullptr);
    setPlayTime(kClipStartMs);
    m_node->startPlay();
    const int shown = stepUntil(160, 96, [](int number) { return number != kBlank; });
    ASSERT_NE(shown, kBlank);
    ASSERT_LT(shown, 20);
    // The player's clock jumps with the seek and stands (the player pauses after a seek).
    m_playClockStepMs = 0;
    setPlayTime(4000);
    m_node->seek(4000);  // 1500 ms into a clip that started at 2500 ms
    const int afterSeek = stepUntil(160, 96, [](int number) { return number >= 20; });
    EXPECT_GE(afterSeek * 40, 1350);
    EXPECT_LE(afterSeek * 40, 1500);
}

TEST_F(VideoNodeTest, PauseHoldsThePictureAndResumeContinuesTheClip) {
    testsupport::FakeClock clock;
    m_node = makeNode(sClips->clip);
    setPlayTime(kClipStartMs);
    m_node->startPlay();
    stepUntil(160, 96, [](int number) { return number != kBlank; });
    m_node->pause();
    for (int i = 0; i < 10; ++i) stepAndRead();  // the pictures already converted still come out
    const int resting = shownNumber();
    ASSERT_NE(resting, kBlank);
    EXPECT_EQ(stepAndRead(), resting);
    EXPECT_EQ(stepAndRead(), resting);
    m_node->resume();
    EXPECT_GT(stepUntil(160, 96, [&](int number) { return number > resting; }), resting);

    m_node->pause();
    m_node->stopPlay();  // wakes the paused pipeline
    EXPECT_FALSE(m_node->isPlaying());
    EXPECT_EQ(stepAndRead(), kBlank);
}

TEST_F(VideoNodeTest, AMissingFileOpensDrawingButShowsNothingAndStopsNormally) {
    testsupport::LogCapture log;
    m_node = makeNode(sClips->dir.file("missing.mp4"));
    m_node->startPlay();
    EXPECT_TRUE(m_node->isPlaying());
    EXPECT_TRUE(log.contains("reInit GL program"));
    EXPECT_FALSE(log.contains("setParams"));
    EXPECT_EQ(stepAndRead(), kBlank);
    m_node->stopPlay();
    EXPECT_FALSE(m_node->isPlaying());
    EXPECT_TRUE(log.contains("endDrawFrame"));

    // A film render does not wait for pictures that never come: the clip counts as ended,
    // also when the layer still knows the stopped reader of the clip before.
    m_node.reset();
    useWaitingLayer(2'000);
    m_node = makeNode(sClips->dir.file("missing.mp4"));
    std::shared_ptr<BaseNode> before = makeNode(sClips->clip);
    before->startPlay();
    before->stopPlay();
    m_node->startPlay();
    EXPECT_TRUE(m_layer->prepareFrame(kClipStartMs + 500));
    EXPECT_FALSE(m_layer->hasStalled());
    EXPECT_EQ(stepAndRead(), kBlank);
    m_node->stopPlay();
}

TEST_F(VideoNodeTest, ASecondStartIsRefusedAndStopFromTheCoreThreadEndsTheClip) {
    testsupport::FakeClock clock;
    testsupport::LogCapture log;
    m_node = makeNode(sClips->clip);
    setPlayTime(kClipStartMs);
    m_node->startPlay();
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);  // the start leaves the layer's texture bound
    ASSERT_TRUE(glIsTexture(texture));
    m_node->startPlay();
    EXPECT_EQ(log.count("start play video:"), 1u);
    EXPECT_EQ(log.count("some data is err"), 1u);
    ASSERT_NE(stepUntil(160, 96, [](int number) { return number != kBlank; }), kBlank);

    std::thread core([this] { m_node->stopPlay(); });  // the player's stop, without a GL context
    core.join();
    EXPECT_FALSE(m_node->isPlaying());
    EXPECT_TRUE(glIsTexture(texture));  // left for the GL thread
    EXPECT_EQ(stepAndRead(), kBlank);
    EXPECT_FALSE(glIsTexture(texture));  // deleted by that draw
    // The same item plays again, from the start of its clip.
    setPlayTime(kClipStartMs);
    m_node->startPlay();
    const int shown = stepUntil(160, 96, [](int number) { return number != kBlank; });
    EXPECT_NE(shown, kBlank);
    EXPECT_LT(shown, 20);
}

// In render mode the clip's first frame already shows its first picture, and a seek
// shows exactly the picture due at the new clip time.
TEST_F(VideoNodeTest, InRenderModeStartAndSeekShowThePictureDueAtTheClipTime) {
    useWaitingLayer();
    m_node = makeNode(sClips->clip);
    m_node->startPlay();
    frames(1);
    EXPECT_EQ(shownNumber(), 0);
    ASSERT_TRUE(m_layer->prepareFrame(kClipStartMs + 200));
    frames(1);
    EXPECT_EQ(shownNumber(), 5);
    m_node->seek(4000);
    ASSERT_TRUE(m_layer->prepareFrame(4000));
    frames(1);
    EXPECT_EQ(shownNumber(), 37);  // 1480 ms: the last picture not after 1500 ms
    ASSERT_TRUE(m_layer->prepareFrame(4033));
    frames(1);
    EXPECT_EQ(shownNumber(), 38);
    EXPECT_FALSE(m_layer->hasStalled());
}

// A document's video item on the real scene, played by the core and stopped by the
// player's stop, which the core carries out on its own thread (no GL context there).
class VideoNodeSceneTest : public scenetest::SceneTest {
protected:
    static int shownNumber() { return shownClipNumber(160, 96); }
    NodeClips clips;
};

TEST_F(VideoNodeSceneTest, ADocumentsClipPlaysOnTheVideoLayerAndThePlayersStopEndsIt) {
    ASSERT_TRUE(clips.ok);
    load(scenetest::document(R"({"type":10,"start_time":300,"duration":5000,"source":")" + clips.clip +
                             R"(","id":5})"));
    play();
    playUntil(600);
    auto node = std::dynamic_pointer_cast<VideoNode>(scene()->findNodeById(5));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->isPlaying());
    int shown = kBlankFrame;
    for (int i = 0; i < 250 && shown == kBlankFrame; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frames();
        shown = shownNumber();
    }
    EXPECT_GE(shown, 1);  // the first picture only opened the gate
    EXPECT_LT(shown, 150);

    ASSERT_EQ(controller().stop(), 0);
    std::thread coreThread([this] { core().runLoopIteration(); });
    coreThread.join();
    EXPECT_FALSE(node->isPlaying());
    EXPECT_TRUE(log.contains("endDrawFrame"));
    frames();
    EXPECT_EQ(shownNumber(), kBlankFrame);
}

}  // namespace
