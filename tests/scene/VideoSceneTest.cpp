/*
 * Plays a generated clip through a story document and checks that it appears on the video layer,
 * then that the frame is black again after a stop. The document is loaded from a file, stepped
 * into the scene and the core, and then played.
 */
#include <chrono>
#include <thread>

#include "SceneFixture.h"
#include "TavoInterface.h"
#include "support/ClipFixture.h"

using namespace scenetest;

namespace {

class VideoSceneTest : public SceneTest {
protected:
    // Steps the film until the centre of the frame shows something; false after 5 s.
    bool stepUntilDrawn() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Any colour but opaque black at the centre counts as drawn, so a clip with a black centre
        // would run into the time limit. The limit is real time, not film time.
        while (std::chrono::steady_clock::now() < deadline) {
            step();
            if (framePixel(480, 270) != kOpaqueBlack) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    testsupport::TempDir dir;
};

TEST_F(VideoSceneTest, ClipOfTheDocumentShowsOnTheVideoLayerUntilThePlayerStops) {
    clipfixture::ClipPlan plan;
    plan.frames = 250;
    ASSERT_TRUE(clipfixture::makeClip(dir.file("clip.mp4"), plan));
    testsupport::writeFile(dir.file("story.json"),
                           R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)"
                           R"({"type":10,"start_time":0,"duration":9000,"source":"clip.mp4","id":11}]})");
    // By path, with a relative clip name: it is found beside the document.
    ASSERT_EQ(controller().setDataSource(dir.file("story.json"), "", "", true, true), 0);
    step();
    core().runLoopIteration();
    ASSERT_EQ(controller().getDuration(), 9000);
    play();

    ASSERT_TRUE(stepUntilDrawn());
    EXPECT_TRUE(g_bVideoLayerDraw);

    TavoStop();
    step();
    frames();
    EXPECT_FALSE(g_bVideoLayerDraw);
    EXPECT_EQ(framePixel(480, 270), kOpaqueBlack);
    EXPECT_EQ(framePixel(100, 500), kOpaqueBlack);
}

}  // namespace
