/*
 * Drives actions, scheduled callbacks and the application loop on a headless engine, in fixed 1/30
 * s frames, so that an expected time turns into a frame number. The action and scheduler tests
 * begin with startEngine(), attach work to m_scene or to a node under it, and move time on through
 * frames(). An action spends its first frame at elapsed time zero, so a duration of n frames ends
 * on the nth frame after that one. The two application tests instead let RecordingApp build the
 * view and scene in its launch hook.
 */
#include "EngineFixture.h"
#include "engine/actions/Animate.h"
#include "engine/actions/Actions.h"
#include "engine/platform/Application.h"
#include "engine/scene/Sprite.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using engine::Vec2;

TEST_F(EngineTest, MoveToReachesTargetAfterItsDurationAndPausesWithItsNode) {
    startEngine();
    engine::Node* node = engine::Node::create();
    m_scene->addChild(node);
    node->runAction(engine::MoveTo::create(1.0f, Vec2(300, 60)));
    frames(1);  // the frame it starts on shows the start
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    // 15 frames of 1/30 s are half of the 1 s move, so the node stands at half of (300, 60), which
    // is (150, 30).
    frames(15);
    EXPECT_NEAR(node->getPosition().x, 150, 0.01);
    EXPECT_NEAR(node->getPosition().y, 30, 0.01);

    node->pause();
    frames(10);
    EXPECT_NEAR(node->getPosition().x, 150, 0.01);
    node->resume();
    // The 10 paused frames must not count: 15 + 14 = 29 of 30 frames have elapsed, which puts x
    // near 290 with the action still running. The next frame completes the move, lands exactly on
    // the target and drops the action.
    frames(14);
    EXPECT_LT(node->getPosition().x, 300);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node->getPosition(), Vec2(300, 60));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(EngineTest, SequenceOfDelayAndCallRunsOnTheDueFrameAndRepeatCounts) {
    startEngine();
    int frame = 0;
    std::vector<int> calledAt;
    // The callbacks capture frame by reference, so they record the loop index of the frame they
    // run on.
    m_scene->runAction(engine::Sequence::create(engine::DelayTime::create(0.5f),
                                                engine::CallFunc::create([&] { calledAt.push_back(frame); })));
    m_scene->runAction(engine::Repeat::create(
        engine::Sequence::create(engine::DelayTime::create(0.1f), engine::CallFunc::create([&] {
                                     // The 100 marks entries of the repeated sequence. Its 0.1 s
                                     // delay is 3 frames: it starts on frame 0 and calls on 3,
                                     // then starts again on 4 and calls on 7, giving 103 and 107.
                                     calledAt.push_back(100 + frame);
                                 })),
        2));
    // An action on a node outside the running scene waits.
    engine::Node* offstage = engine::Node::create();
    // The node has no parent until the end of the test, so the test holds its own reference across
    // the 30 frames and gives it back with release().
    offstage->retain();
    bool offstageCalled = false;
    offstage->runAction(engine::CallFunc::create([&] { offstageCalled = true; }));
    for (frame = 0; frame < 30; ++frame) frames(1);
    // 0.5 s at 30 frames per second: 15 frames after the starting frame. The
    // second repetition starts on the frame after the first one ends.
    EXPECT_EQ(calledAt, (std::vector<int>{103, 107, 15}));
    EXPECT_FALSE(offstageCalled);
    m_scene->addChild(offstage);
    frames(1);
    EXPECT_TRUE(offstageCalled);
    offstage->release();
}

TEST_F(EngineTest, CallbackRemovingItsOwnNodeIsSafe) {
    startEngine();
    engine::Node* node = engine::Node::create();
    m_scene->addChild(node);
    // The action and the scheduled callback both detach the node, so whichever runs first takes
    // away the node it is running for. The engine has to finish that frame without relying on the
    // scene to keep the node alive.
    node->runAction(engine::CallFunc::create([node] { node->removeFromParent(); }));
    node->schedule([node](float) { node->removeFromParent(); }, "remove");
    frames(3);
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
}

TEST_F(EngineTest, FrameAnimationShowsEachFrameForItsDelayThenRestoresTheFirst) {
    startEngine();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(10, 10, kWhite));
    // View and design size are both 960 x 540, so design point (100, 100) is also the device pixel
    // that framePixel reads below.
    sprite->setPosition(100, 100);
    m_scene->addChild(sprite);
    engine::Animation* animation = engine::Animation::create();
    for (const auto& color : {kRed, kGreen, kBlue}) {
        engine::Texture2D* texture = solidTexture(10, 10, color);
        animation->addSpriteFrame(engine::SpriteFrame::createWithTexture(texture, engine::Rect(0, 0, 10, 10)));
    }
    animation->setDelayPerUnit(0.1f);
    animation->setRestoreOriginalFrame(true);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.3f);
    sprite->runAction(engine::Repeat::create(engine::Animate::create(animation), 2));

    // Frame by frame at 30 per second: 3 frames of each colour, then the original
    // for one frame between repetitions and at the end.
    std::vector<EngineTest::Pixel> expected;
    for (int repetition = 0; repetition < 2; ++repetition) {
        for (const auto& color : {kRed, kGreen, kBlue})
            for (int i = 0; i < 3; ++i) expected.push_back(color);
        // One repetition is 3 x 3 coloured frames and one white one, 10 in all, so the list holds
        // 20 entries and the second red starts at index 10.
        expected.push_back(kWhite);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        frames(1);
        EXPECT_THAT(framePixel(100, 100), NearPixel(expected[i]));
    }
    frames(3);
    EXPECT_THAT(framePixel(100, 100), NearPixel(kWhite));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(EngineTest, EmptyAnimationRepeatedManyTimesEndsAtOnce) {
    startEngine();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(10, 10, kWhite));
    m_scene->addChild(sprite);
    engine::Animation* animation = engine::Animation::create();
    // The failed load must add no frame. The animation then has zero duration despite its delay
    // per unit, and all 5000 repetitions have to finish within the single frame stepped below.
    EXPECT_FALSE(animation->addSpriteFrameWithFile("no-such-frame.png"));
    animation->setDelayPerUnit(0.1f);
    sprite->runAction(engine::Repeat::create(engine::Animate::create(animation), 5000));
    frames(1);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);

    // A count of billions (a negative duration read as unsigned) spreads over
    // frames instead of stalling one; removing the sprite ends it.
    sprite->runAction(engine::Repeat::create(engine::Animate::create(engine::Animation::create()), 0xfffffff0u));
    // The count is 4294967280, the unsigned reading of -16. Both frames must return with
    // repetitions left over, which is why one action is still counted.
    frames(2);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
    sprite->removeFromParent();
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
}

TEST_F(EngineTest, ScheduledCallbacksRunAtTheirIntervalWithRepeatCountWhileNotPaused) {
    startEngine();
    struct Counter : engine::Node {
        std::vector<float> ticks;
        int updates = 0;
        float lastDt = -1;
        void tick(float dt) { ticks.push_back(dt); }
        void update(float dt) override {
            ++updates;
            lastDt = dt;
        }
    };
    auto* counter = new Counter();
    counter->autorelease();
    m_scene->addChild(counter);
    counter->schedule(&Counter::tick, 0.2f, 2);  // runs once, then twice more
    counter->scheduleUpdate();
    EXPECT_TRUE(counter->isScheduled("update"));
    frames(1);  // the starting frame has dt 0
    EXPECT_EQ(counter->updates, 1);
    EXPECT_FLOAT_EQ(counter->lastDt, 0);
    // Six frames of 1/30 s make up the 0.2 s interval, so the first tick falls here and receives
    // the whole interval as its dt, while update() gets the dt of a single frame.
    frames(6);
    ASSERT_EQ(counter->ticks.size(), 1u);
    EXPECT_NEAR(counter->ticks[0], 0.2, 1e-4);
    EXPECT_NEAR(counter->lastDt, 1.0 / 30, 1e-6);

    counter->pause();
    // Twelve frames are 0.4 s, enough for both remaining ticks if paused time counted.
    frames(12);
    EXPECT_EQ(counter->ticks.size(), 1u);
    EXPECT_EQ(counter->updates, 7);
    counter->resume();
    // One second has room for five more intervals, but the repeat count allows just two, so the
    // total stops at 3. Updates go from 7 to 37, one per frame.
    frames(30);
    EXPECT_EQ(counter->ticks.size(), 3u);
    EXPECT_EQ(counter->updates, 37);
    counter->unscheduleUpdate();
    frames(1);
    EXPECT_EQ(counter->updates, 37);
}

// The core thread stops a voice and schedules the music fade on the scene while
// the main thread runs frames (run under ThreadSanitizer too).
TEST_F(EngineTest, CallbacksScheduledFromAnotherThreadRunOnTheMainThread) {
    startEngine();
    frames(1);
    const std::thread::id mainThread = std::this_thread::get_id();
    constexpr int kRequests = 50;
    // The done flag crosses the threads. The two counters are atomic as well, so that a callback
    // run on the wrong thread is counted without a data race.
    std::atomic<int> runs{0};
    std::atomic<int> offMainThread{0};
    std::atomic<bool> done{false};
    std::thread core([&] {
        for (int i = 0; i < kRequests; ++i)
            m_scene->schedule(
                [&](float) {
                    ++runs;
                    if (std::this_thread::get_id() != mainThread) ++offMainThread;
                },
                "fade" + std::to_string(i), 0.1f, 1);
        // Scheduling a key again replaces the entry, also across threads.
        m_scene->schedule([&](float) { runs += 1000; }, "fade0", 0.1f, 1);
        // Set after the last request, so the main thread keeps stepping frames while entries are
        // still arriving.
        done = true;
    });
    while (!done) frames(1);
    core.join();
    frames(10);  // every entry runs twice within 0.2 s, the last ones joined late
    // The entries fade1 to fade49 add 2 each, 98 in all, and the replacement of fade0 adds 2000.
    // The expected 2098 therefore leaves no share for the callback that was replaced.
    EXPECT_EQ(runs, 2 * (kRequests - 1) + 2 * 1000);
    EXPECT_EQ(offMainThread, 0);
    EXPECT_FALSE(m_scene->isScheduled("fade1"));
}

namespace {

// Records the order of the launch hooks and builds a minimal scene. With stopAfterFrames above
// zero the scene counts frames down and ends run(). That callback holds a plain this pointer, so
// the app must outlive the frames stepped on its scene.
struct RecordingApp : engine::Application {
    std::vector<std::string> calls;
    int stopAfterFrames = 0;
    void initGLContextAttrs() override {
        calls.push_back("attrs");
        engine::GLView::setGLContextAttrs(engine::GLContextAttrs{8, 8, 8, 8, 24, 8});
    }
    bool applicationDidFinishLaunching() override {
        calls.push_back("launched");
        engine::Director* director = engine::Director::getInstance();
        if (!director->getOpenGLView()) director->setOpenGLView(engine::GLView::create("TavoGame"));
        director->getOpenGLView()->setDesignResolutionSize(960, 540, engine::ResolutionPolicy::NO_BORDER);
        director->setAnimationInterval(1.0 / 30);
        engine::Scene* scene = engine::Scene::create();
        if (stopAfterFrames > 0)
            scene->schedule(
                [this](float) {
                    // Runs once a frame: from 6 it reaches 0 on the sixth call. Testing for
                    // exactly 0 means a later call, with the count below zero, does not stop
                    // again.
                    if (--stopAfterFrames == 0) stop();
                },
                "stop");
        director->runWithScene(scene);
        return true;
    }
};

}  // namespace

TEST_F(EngineTest, ApplicationRunsHooksInOrderAndSteppedFramesStopInBackground) {
    RecordingApp app;
    engine::Director* director = engine::Director::getInstance();
    ASSERT_TRUE(app.startUp());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"attrs", "launched"}));
    EXPECT_EQ(director->getOpenGLView()->getViewName(), "TavoGame");
    EXPECT_EQ(director->getOpenGLView()->getFrameSize(), engine::Size(960, 540));
    // Taken after startUp(), so the checks below depend only on the steps made here: one counted
    // frame, one ignored in the background, and one counted again in the foreground.
    const auto before = director->getTotalFrames();
    app.stepFrame();
    EXPECT_EQ(director->getTotalFrames(), before + 1);
    app.enterBackground();
    app.stepFrame();
    EXPECT_EQ(director->getTotalFrames(), before + 1);
    app.enterForeground();
    app.stepFrame();
    EXPECT_EQ(director->getTotalFrames(), before + 2);
}

TEST_F(EngineTest, ApplicationRunPacesFramesAtTheAnimationInterval) {
    RecordingApp app;
    app.stopAfterFrames = 6;
    // The span covers launching as well as the frames. Five waits come to about 167 ms, so the
    // lower bound of 150 leaves some room for rounding.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.run(), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Six frames at 30 per second: five waits of 33 ms (generous bounds for loaded machines).
    EXPECT_GE(ms.count(), 150);
    EXPECT_LT(ms.count(), 3000);
}
