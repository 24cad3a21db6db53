#include "SceneFixture.h"
#include "TavoEngine.h"

using namespace scenetest;

namespace {

class DataSourceTest : public SceneTest {};

TEST_F(DataSourceTest, SecondDocumentWaitsForTheScenesStoppedConfirmation) {
    load(document(swatch(11, 0, 5000)));
    play();
    ASSERT_FALSE(core().isSpriteStoped());

    // The scene draws a frame while the core waits, as the GL thread would.
    onCoreSleep = [] { frames(); };
    ASSERT_EQ(controller().setDataSource("", document(swatch(21, 0, 7000)), "", true, true), 0);
    core().runLoopIteration();  // the stop: the whole-scene stop goes to the scene
    core().runLoopIteration();  // the document: waits until the scene confirmed

    EXPECT_TRUE(log.contains("put _INITED msg again"));
    EXPECT_EQ(log.count("sleep 100ms"), 1u);
    EXPECT_FALSE(log.contains("some sprites not stoped"));
    EXPECT_EQ(controller().getDuration(), 7000);
    ASSERT_NE(scene()->findNodeById(21), nullptr);
    EXPECT_EQ(scene()->findNodeById(11), nullptr);
}

TEST_F(DataSourceTest, DocumentSetInTheBackgroundIsDroppedAfterASecond) {
    load(document(swatch(11, 0, 5000)));
    play();
    TavoEngineBackground();
    frames();  // the GL thread takes the background hand-over: no more frames

    onCoreSleep = [] { frames(); };
    const long long before = clock.nowMs();
    ASSERT_EQ(controller().setDataSource("", document(swatch(21, 0, 7000)), "", true, true), 0);
    core().runLoopIteration();
    core().runLoopIteration();

    EXPECT_EQ(log.count("some sprites not stoped"), 10u);
    EXPECT_EQ(clock.nowMs() - before, 1000);
    EXPECT_EQ(controller().getDuration(), 0);
    EXPECT_EQ(scene()->findNodeById(21), nullptr);

    // Back in the foreground the scene confirms the stop, and the next document is read.
    TavoEngineForeground();
    frames();
    ASSERT_EQ(controller().setDataSource("", document(swatch(31, 0, 3000)), "", true, true), 0);
    core().runLoopIteration();
    frames();
    core().runLoopIteration();
    EXPECT_EQ(controller().getDuration(), 3000);
}

}  // namespace
