#include <gmock/gmock.h>

#include "SceneFixture.h"
#include "TavoInterface.h"

using namespace scenetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

class FrameDriverTest : public SceneTest {};

TEST_F(FrameDriverTest, ActionsQueuedForOneFrameAreAllAppliedInThatFrameInOrder) {
    // C ends where A and B begin, so one play step queues stop C, play A, play B.
    load(document(swatch(11, 0, 100, 0, 0) + "," + swatch(12, 100, 1000, 200, 0) + "," +
                  swatch(13, 100, 1000, 400, 0)));
    play();
    EXPECT_THAT(journal.take(), ElementsAre("play:11"));
    EXPECT_EQ(framePixel(50, 50), kBlue);  // id 11

    clock.advanceMs(100);
    step();

    EXPECT_THAT(journal.take(), ElementsAre("stop:11", "play:12", "play:13"));
    EXPECT_EQ(core().getAction(), nullptr);
    EXPECT_EQ(framePixel(50, 50), kOpaqueBlack);
    EXPECT_EQ(framePixel(250, 50), kRed);    // id 12
    EXPECT_EQ(framePixel(450, 50), kGreen);  // id 13
}

TEST_F(FrameDriverTest, SeekActionIsTakenOffTheQueueAndIgnored) {
    load(document(swatch(11, 0, 5000)));
    play();
    playUntil(300);
    journal.take();

    ASSERT_EQ(TavoSeek(2000), 0);
    step();  // the seek: a stop for the playing item, then the seek action

    EXPECT_THAT(journal.take(), ElementsAre("stop:11"));
    EXPECT_EQ(core().getAction(), nullptr);
}

TEST_F(FrameDriverTest, WholeSceneStopStopsEverythingOnceAndNothingWhenAllIsStopped) {
    load(document(swatch(11, 0, 5000) + "," + swatch(12, 0, 5000, 200, 0)));
    play();
    journal.take();

    TavoStop();
    step();
    EXPECT_THAT(journal.take(), UnorderedElementsAre("stop:11", "stop:12"));
    EXPECT_TRUE(log.contains("before m_TavoCore->isSpriteStoped():0"));
    EXPECT_EQ(log.count("stopSprites"), 1u);
    EXPECT_TRUE(core().isSpriteStoped());

    // A new document stops the scene again: everything is stopped already.
    log.clear();
    ASSERT_EQ(controller().setDataSource("", document(swatch(21, 0, 1000)), "", true, true), 0);
    step();
    EXPECT_TRUE(log.contains("before m_TavoCore->isSpriteStoped():1"));
    EXPECT_FALSE(log.contains("stopSprites"));
    EXPECT_THAT(journal.take(), IsEmpty());
    EXPECT_TRUE(core().isSpriteStoped());
}

TEST_F(FrameDriverTest, PauseAndResumeReachEveryItemThenEverySoundTrack) {
    // Sound tracks are numbered 0, 1 in document order; both start later.
    NodeKindRegistration voices{NodeKind::Voice, swatchBinding()};
    std::string json = document(swatch(11, 0, 5000) + "," + swatch(12, 3000, 1000));
    json.replace(json.find(R"("audio":[])"), 10,
                 R"("audio":[{"source":"v.wav","start_time":4000,"duration":500,"type":1},)"
                 R"({"source":"e.wav","start_time":4000,"duration":500,"type":2}])");
    load(json);
    play();
    journal.take();

    TavoPause();
    step();
    EXPECT_THAT(journal.take(), ElementsAre("pause:11", "pause:12", "pause:0", "pause:1"));

    TavoResume();
    step();
    EXPECT_THAT(journal.take(), ElementsAre("resume:11", "resume:12", "resume:0", "resume:1"));
}

TEST_F(FrameDriverTest, CameraBackgroundIsTransparentFromTheFirstFrameAndStaysSo) {
    load(document(swatch(11, 0, 5000)));
    play(true);  // the frame after the play step

    EXPECT_EQ(framePixel(700, 400), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(framePixel(50, 50), kBlue);

    // The resume's play message carries no camera: the flag goes off, the colour stays.
    TavoPause();
    step();
    TavoResume();
    step();
    step();
    EXPECT_FALSE(core().isUseCameraAsBackgound());
    EXPECT_EQ(framePixel(700, 400), (Pixel{0, 0, 0, 0}));

    TavoStop();
    step();
    EXPECT_EQ(framePixel(700, 400), (Pixel{0, 0, 0, 0}));
}

TEST_F(FrameDriverTest, FindNodeByIdFindsItemsAndNothingForUnknownIds) {
    load(document(sceneMarker(5, 0) + "," + swatch(11, 0, 1000)));
    ASSERT_NE(scene()->findNodeById(11), nullptr);
    EXPECT_EQ(scene()->findNodeById(11)->getId(), 11);
    EXPECT_EQ(scene()->findNodeById(5)->getType(), NODE_TYPE_SCENE);
    EXPECT_EQ(scene()->findNodeById(99), nullptr);
}

}  // namespace
