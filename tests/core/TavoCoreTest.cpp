/*
 * Tests the core loop that turns controller messages and passing time into actions for the scene.
 * Most tests run it without its thread: a wait moves a fake clock, runLoopIteration() takes one
 * message or play step, and scene() plays the renderer by taking the queued actions and applying
 * them. Documents are built as JSON text by sprite(), track() and doc(), go in through the
 * controller and are parsed by the core. The expected values are play times, action lists and what
 * the host hears. The last tests run the real thread, once to the end of a film and once through
 * process exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "common/TavoUtils.h"
#include "core/HostCallbacks.h"
#include "core/StagePlayerController.h"
#include "core/TavoCore.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"
#include "support/TestSupport.h"

namespace {

std::string sprite(int type, int start, int duration, int id) {
    std::ostringstream s;
    s << R"({"type":)" << type << R"(,"start_time":)" << start << R"(,"duration":)" << duration
      << R"(,"source":"s","id":)" << id << R"(,"private":{}})";
    return s.str();
}

// A track is given no id. The tests find the first one under key 0 of the audio map, and its
// actions read "play:0" and "stop:0".
std::string track(int type, int start, int duration) {
    std::ostringstream s;
    s << R"({"source":"a.mp3","start_time":)" << start << R"(,"duration":)" << duration << R"(,"type":)" << type
      << "}";
    return s.str();
}

std::string doc(const std::string& sprites, const std::string& tracks = "") {
    return R"({"version":"1","design_width":960,"design_height":540,"audio":[)" + tracks + R"(],"sprite":[)" +
           sprites + "]}";
}

// A video item that records the seeks the core thread makes on it.
class TestVideo : public BaseNode {
public:
    explicit TestVideo(const NodeArgs& a)
        : BaseNode(a.layer, a.type, a.startTime, a.duration, a.id, a.sceneId, a.cameraId, a.source) {}
    // Only records the target, so a test can tell a video that was sought from one that was left
    // alone.
    void seek(long long ms) override { seeks.push_back(ms); }
    std::vector<long long> seeks;
};

// Nodes are created while a document is parsed, so a test has to register this binding before it
// calls load().
NodeBinding testVideoBinding() {
    NodeBinding binding;
    binding.create = [](const NodeArgs& args, const NodeParams&) { return std::make_shared<TestVideo>(args); };
    return binding;
}

// Has no lock: in the fixture the callbacks run on the test's own thread, and the threaded test
// reads the states only after the core is destroyed.
struct HostStates : HostCallbacks::HostListener {
    void onPlayState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

// Drives a TavoCore without its thread: every wait of the core loop steps the
// substituted clock instead of sleeping, and the test plays the scene's part.
class TavoCoreTest : public ::testing::Test {
protected:
    TavoCoreTest()
        : core([this](int ms) {
              // The clock moves before the hook runs, so a hook acts at the time when the wait is
              // over.
              sleeps.push_back(ms);
              clock.advanceMs(ms);
              if (onSleep) onSleep();
          }) {
        controller().resetForTest();
        HostCallbacks::setNativeListener(&host);
        core.prepare(nullptr, nullptr, nullptr);
    }
    ~TavoCoreTest() override {
        HostCallbacks::setNativeListener(nullptr);
        controller().resetForTest();
    }

    static StagePlayerController& controller() { return *StagePlayerController::getInstance(); }

    // Sets the document: the core takes the stop, the scene confirms, the core parses.
    void load(const std::string& json) {
        ASSERT_EQ(controller().setDataSource("", json, "/tmp/cap/", true, true), 0);
        core.runLoopIteration();
        // Applies the whole-scene stop and so sets the confirmation that the second iteration
        // waits for. Without it a document that follows a played one is dropped after ten waits of
        // 100 ms.
        scene();
        core.runLoopIteration();
    }

    void play(bool useCamera = false) {
        ASSERT_EQ(controller().play(useCamera), 0);
        core.runLoopIteration();
    }

    // Runs play steps (30 ms apart), each followed by a scene frame, until the play
    // time reaches t; returns the actions the scene took.
    std::vector<std::string> playUntil(long long t) {
        std::vector<std::string> actions;
        // Also ends when the core leaves _PLAY. A film of 1000 ms finishes before its play time
        // gets there in steps, and the loop would otherwise go on in a state that takes no play
        // steps.
        while (core.getPlayTime() < t && core.getState() == _PLAY) {
            core.runLoopIteration();
            for (auto& action : scene()) actions.push_back(std::move(action));
        }
        return actions;
    }

    // Runs iterations until the controller's queue is empty.
    void drainMessages() {
        // Ten iterations run whatever the queue holds. Once it is empty a playing film moves on by
        // 30 ms in each and an idle core waits 100 ms, so exact play times can be expected
        // afterwards only if the film is not playing.
        for (int i = 0; i < 10; ++i) core.runLoopIteration();
    }

    // Takes the actions as the scene does and applies item starts and stops.
    // Returns them as "play:ID", "stop:ID", or the whole-scene "pause", "stop", ...
    std::vector<std::string> scene() {
        // Indexed by the action's enum value, so the order has to follow that enum.
        static const char* const kName[] = {"play", "pause", "resume", "stop", "seek", "scale", "pos"};
        std::vector<std::string> seen;
        while (auto action = core.getAction()) {
            std::string entry = kName[action->m_eAction];
            // An action with a node concerns that item or track; one without a node concerns the
            // whole scene.
            if (action->m_pNode) {
                entry += ":" + std::to_string(action->m_pNode->getId());
                if (action->m_eAction == SPRITE_PLAY) {
                    action->m_pNode->startPlay();
                    // From the first start on, the scene counts as running, and the next document
                    // has to wait for a new confirmation.
                    core.setSpritesStoped(false);
                }
                if (action->m_eAction == SPRITE_STOP) action->m_pNode->stopPlay();
            } else if (action->m_eAction == SPRITE_STOP) {
                // Pictures and tracks are all stopped before the flag is set, since the core takes
                // the flag as leave to replace them.
                for (const auto& item : core.getNodeArray()) item->stopPlay();
                for (const auto& entry2 : core.getAudioMap()) entry2.second->stopPlay();
                core.setSpritesStoped(true);
            }
            seen.push_back(entry);
        }
        return seen;
    }

    // Returns the first item with the id in list order, or null, which the tests use to tell
    // whether a document was replaced.
    std::shared_ptr<BaseNode> item(int id) {
        for (const auto& node : core.getNodeArray()) {
            if (node->getId() == id) return node;
        }
        return nullptr;
    }

    // The core is declared last because its wait callback uses the clock, the list of waits and
    // the hook: they are built before it and destroyed after it.
    testsupport::FakeClock clock;
    testsupport::LogCapture log;
    OutlineKinds kinds;
    HostStates host;
    std::vector<int> sleeps;
    std::function<void()> onSleep;
    TavoCore core;
};

size_t countOf(const std::vector<std::string>& all, const std::string& what) {
    return static_cast<size_t>(std::count(all.begin(), all.end(), what));
}

TEST_F(TavoCoreTest, OverlappingItemsStartOnceAndStopAtTheirEnd) {
    load(doc(sprite(2, 0, 1000, 10) + "," + sprite(2, 500, 1000, 11)));
    // The second item ends at 500 + 1000 = 1500, and the controller is given the same duration.
    EXPECT_EQ(core.getDuration(), 1500);
    EXPECT_EQ(controller().getDuration(), 1500);
    play();
    std::vector<std::string> actions = scene();
    for (const auto& a : playUntil(600)) actions.push_back(a);
    EXPECT_EQ(countOf(actions, "play:10"), 1u);
    EXPECT_EQ(countOf(actions, "play:11"), 1u);
    EXPECT_EQ(countOf(actions, "stop:10"), 0u);

    // Steps fall on multiples of 30, so 990 passes without an action and 1020 is the first step at
    // or past the end of item 10.
    EXPECT_EQ(playUntil(1000), std::vector<std::string>{"stop:10"});
    EXPECT_TRUE(playUntil(1400).empty());  // B is not started again
}

TEST_F(TavoCoreTest, ItemsListedOutOfTimeOrderStopAtTheirEnd) {
    // Shuffled except for the last element, which gives the duration.
    struct Span {
        int id, start, duration;
    };
    const Span spans[] = {{10, 1500, 3100}, {11, 0, 100}, {12, 3000, 500}, {13, 0, 1500}, {14, 1000, 200},
                          {15, 0, 6000}};
    std::string sprites;
    for (const Span& span : spans) sprites += (sprites.empty() ? "" : ",") + sprite(2, span.start, span.duration, span.id);
    load(doc(sprites));
    play();
    std::map<int, long long> startedAt, stoppedAt;
    // emplace keeps the first time noted for an id. The id is parsed from behind the colon, so
    // only actions on single items may come through here.
    auto note = [&](const std::vector<std::string>& actions) {
        for (const auto& action : actions) {
            const int id = std::stoi(action.substr(action.find(':') + 1));
            (action.rfind("play:", 0) == 0 ? startedAt : stoppedAt).emplace(id, core.getPlayTime());
        }
    };
    // Notes what the step inside play() started at time 0. The loop after it asks for one
    // millisecond more than the current time, which runs one step per pass and so gives each
    // action the time of its own step.
    note(scene());
    while (core.getPlayTime() < 5900) note(playUntil(core.getPlayTime() + 1));
    for (const Span& span : spans) {
        SCOPED_TRACE(span.id);
        ASSERT_TRUE(startedAt.count(span.id));
        // Item 14, for example, is due at 1000: the step at 990 is too early, so it starts at
        // 1020.
        EXPECT_GE(startedAt[span.id], span.start);
        EXPECT_LT(startedAt[span.id], span.start + 40);  // within a play step
        // Item 15 runs to 6000, but the loop above leaves off around 5900, so no stop is expected
        // for it.
        if (span.id == 15) continue;
        ASSERT_TRUE(stoppedAt.count(span.id));
        EXPECT_GE(stoppedAt[span.id], span.start + span.duration);
        EXPECT_LT(stoppedAt[span.id], span.start + span.duration + 40);
    }
}

TEST_F(TavoCoreTest, CameraItemsAndSceneMarkersAreNeverStoppedByTime) {
    load(doc(sprite(7, 0, 1, 10) + "," + sprite(8, 0, 1, 11) + "," + sprite(2, 0, 3000, 12)));
    play();
    EXPECT_EQ(scene(), (std::vector<std::string>{"play:10", "play:11", "play:12"}));
    // Types 7 and 8 last 1 ms here, so from the step at 30 on both are past their end; a stop by
    // time would show up in this list.
    EXPECT_TRUE(playUntil(1500).empty());
    EXPECT_TRUE(item(10)->isPlaying());
    EXPECT_TRUE(item(11)->isPlaying());
}

TEST_F(TavoCoreTest, DurationIsTheEndOfTheLastNonCameraItem) {
    struct Case {
        std::string sprites;
        long long duration;
    };
    // "Last" means last in the document, not latest to end: in the third case the item up to 5000
    // comes first and the one up to 1000 second, so the duration is 1000. The type 7 item at 9000
    // is passed over.
    const Case cases[] = {
        {"", 0},
        {sprite(7, 0, 1, 10), 0},
        {sprite(2, 0, 5000, 10) + "," + sprite(2, 0, 1000, 11) + "," + sprite(7, 9000, 1, 12), 1000},
    };
    for (const auto& c : cases) {
        load(doc(c.sprites));
        EXPECT_EQ(core.getDuration(), c.duration);
        scene();
    }
}

TEST_F(TavoCoreTest, EmptyFilmFinishesAtTheFirstPlayStep) {
    load(doc(""));
    play();
    EXPECT_EQ(core.getState(), _FINISH);
    // The last wait belongs to the finish itself: the core enters _FINISH, waits 50 ms and only
    // then notifies the controller, which tells the host.
    EXPECT_EQ(sleeps.back(), 50);
    EXPECT_EQ(controller().getPlayerState(), _FINISH);
    EXPECT_EQ(host.states, std::vector<int>{_FINISH});
    EXPECT_TRUE(scene().empty());
    drainMessages();  // the controller's _FINISH message changes nothing
    EXPECT_EQ(core.getState(), _FINISH);
}

TEST_F(TavoCoreTest, EndIsDeclared50MsBeforeTheDuration) {
    load(doc(sprite(2, 0, 1000, 10)));
    play();
    playUntil(900);
    EXPECT_EQ(core.getState(), _PLAY);
    playUntil(1000);
    EXPECT_EQ(core.getState(), _FINISH);
    // The step at 930 is too early and the one at 960 is the first past 1000 - 50. The upper bound
    // leaves room for one step of 30 ms and the finish's wait of 50 ms.
    EXPECT_GE(core.getPlayTime(), 950);
    EXPECT_LT(core.getPlayTime(), 950 + 30 + 50 + 1);
    EXPECT_EQ(host.states, std::vector<int>{_FINISH});
    EXPECT_TRUE(item(10)->isWillPlay());  // items are not stopped at the end
}

TEST_F(TavoCoreTest, FinishedFilmCanBeSoughtAndPlayedToTheEndAgain) {
    load(doc(sprite(2, 0, 1000, 10) + "," + sprite(2, 500, 500, 11)));
    play();
    playUntil(1000);
    ASSERT_EQ(controller().getPlayerState(), _FINISH);
    // Takes the controller's own _FINISH message out of the queue, so that the next three
    // iterations are the seek, its play step and the pause.
    drainMessages();
    scene();

    ASSERT_EQ(controller().seek(600LL), 0);
    core.runLoopIteration();  // seek
    core.runLoopIteration();  // play step at the new position
    core.runLoopIteration();  // pause
    EXPECT_EQ(core.getState(), _PAUSE);
    EXPECT_EQ(core.getPlayTime(), 600);
    // The items were still playing at the end, so the seek stops both first. The step at 600 then
    // starts both again, since 600 lies in 0-1000 and in 500-1000.
    EXPECT_EQ(scene(), (std::vector<std::string>{"stop:10", "stop:11", "seek", "play:10", "play:11", "pause"}));

    ASSERT_EQ(controller().resume(), 0);
    drainMessages();
    playUntil(1000);
    EXPECT_EQ(controller().getPlayerState(), _FINISH);
    // The host hears of the end twice, because the seek took the film out of the finished state.
    EXPECT_EQ(host.states, (std::vector<int>{_FINISH, _FINISH}));
}

TEST_F(TavoCoreTest, PlayLongAfterParsingStillStartsTheOpening) {
    load(doc(sprite(2, 0, 1000, 10) + "," + sprite(2, 1500, 1000, 11)));
    for (int i = 0; i < 20; ++i) core.runLoopIteration();  // 2 s idle before play
    EXPECT_GE(clock.nowMs(), 2000 + 1'000'000'000LL);
    EXPECT_EQ(core.getPlayTime(), 0);
    play();
    // Time counts from the first play and not from parsing. Counted from parsing, the film would
    // open at 2000, where item 10 is over and item 11 is running.
    EXPECT_EQ(core.getPlayTime(), 0);
    EXPECT_EQ(scene(), std::vector<std::string>{"play:10"});
}

TEST_F(TavoCoreTest, ItemsStartingBeforeZeroStartAtOnce) {
    // Item 10 covers -500 to 500 and stops at the step at 510. Item 11 has a negative duration and
    // never starts. The track covers -300 to 700, so it is still playing when the test ends at
    // 600.
    load(doc(sprite(2, -500, 1000, 10) + "," + sprite(2, 0, -100, 11) + "," + sprite(2, 0, 2000, 12),
             track(1, -300, 1000)));
    play();
    EXPECT_EQ(scene(), (std::vector<std::string>{"play:10", "play:12", "play:0"}));
    EXPECT_EQ(playUntil(600), (std::vector<std::string>{"stop:10"}));
}

TEST_F(TavoCoreTest, PauseThenResumeContinuesTheClock) {
    load(doc(sprite(2, 0, 10000, 10)));
    play();
    playUntil(1000);
    const long long before = core.getPlayTime();
    ASSERT_EQ(controller().pause(), 0);
    core.runLoopIteration();
    EXPECT_EQ(scene().back(), "pause");
    // These 3000 ms pass on the clock while the film is paused and have to be taken out again:
    // play time goes on at 1020, where it stood, and not at 4020.
    clock.advanceMs(3000);
    ASSERT_EQ(controller().resume(), 0);
    core.runLoopIteration();  // resume
    EXPECT_EQ(scene().back(), "resume");
    EXPECT_EQ(core.getPlayTime(), before);
    EXPECT_TRUE(log.contains("m_nTotalPauseTime:0"));
    core.runLoopIteration();  // play message: a step at once
    EXPECT_EQ(core.getPlayTime(), before);
    core.runLoopIteration();
    EXPECT_EQ(core.getPlayTime(), before + 30);
}

TEST_F(TavoCoreTest, PlayTimeIsReportedOnlyWhilePlaying) {
    load(doc(sprite(2, 0, 10000, 10)));
    play();
    playUntil(300);
    core.setCurrentPlayTime();
    EXPECT_EQ(controller().getCurrentPlayTime(), core.getPlayTime());
    ASSERT_EQ(controller().pause(), 0);
    core.runLoopIteration();
    clock.advanceMs(500);
    const long long reported = controller().getCurrentPlayTime();
    // A frame drawn during the pause may report too, but the 500 ms that have passed since must
    // not show in the value.
    core.setCurrentPlayTime();
    EXPECT_EQ(controller().getCurrentPlayTime(), reported);
}

TEST_F(TavoCoreTest, UseCameraFollowsThePlayMessages) {
    load(doc(sprite(2, 0, 10000, 10)));
    play(true);
    EXPECT_TRUE(core.isUseCameraAsBackgound());
    EXPECT_TRUE(log.contains("use camerae:1"));
    ASSERT_EQ(controller().pause(), 0);
    // The play message that resume queues carries a camera flag of false, so the camera asked for
    // by play(true) does not come back.
    ASSERT_EQ(controller().resume(), 0);
    drainMessages();
    EXPECT_FALSE(core.isUseCameraAsBackgound());
}

TEST_F(TavoCoreTest, SeekByTimeMovesTheClockAndResetsItems) {
    const NodeKindRegistration video(NodeKind::Video, testVideoBinding());
    load(doc(sprite(2, 0, 5000, 10) + "," + sprite(10, 0, 1500, 11) + "," + sprite(10, 1000, 4000, 12) + "," +
                 sprite(2, 2000, 1000, 13),
             track(0, 0, 5000)));
    play();
    playUntil(1200);
    scene();
    core.runLoopIteration();  // one more step, whose actions stay queued
    core.getAction();         // ... and the scene took one already
    ASSERT_TRUE(item(10)->isPlaying());

    const long long wallMs = clock.nowMs();
    ASSERT_EQ(controller().seek(2000LL), 0);
    core.runLoopIteration();  // the seek itself
    EXPECT_EQ(core.getPlayTime(), 2000);
    // Play time is the clock less the base time, so a base 2000 ms before now puts the film at
    // 2000.
    EXPECT_TRUE(log.contains("seek, reset m_nBaseTime:" + std::to_string(wallMs - 2000)));
    const auto& video11 = dynamic_cast<TestVideo&>(*item(11));
    const auto& video12 = dynamic_cast<TestVideo&>(*item(12));
    EXPECT_TRUE(video11.seeks.empty());  // 2000 is outside 0-1500: neither sought nor stopped
    EXPECT_EQ(video12.seeks, std::vector<long long>{2000});
    EXPECT_TRUE(video11.isPlaying());
    // The seek stops the track directly, which is why the action list below has no "stop:0"
    // although the step afterwards starts the track again.
    EXPECT_FALSE(core.getAudioMap().at(0)->isPlaying());
    EXPECT_FALSE(item(10)->isWillPlay());
    // Earlier actions are gone; the playing picture is stopped and the scene seeks.
    EXPECT_EQ(scene(), (std::vector<std::string>{"stop:10", "seek"}));

    // The play step starts what 2000 lies in and stops the video that ended; the pause follows.
    core.runLoopIteration();
    // At 2000 video 11 (0-1500) has ended, while item 13 (2000-3000) is just starting. Video 12
    // appears in neither role: it was sought in place and is still playing.
    EXPECT_EQ(scene(), (std::vector<std::string>{"stop:11", "play:10", "play:13", "play:0"}));
    core.runLoopIteration();
    EXPECT_EQ(scene(), std::vector<std::string>{"pause"});
    EXPECT_EQ(controller().getPlayerState(), _PAUSE);
    clock.advanceMs(4000);
    ASSERT_EQ(controller().resume(), 0);
    drainMessages();
    EXPECT_GE(core.getPlayTime(), 2000);
    // The bound allows for the ten iterations of drainMessages(), each at most one step of 30 ms.
    EXPECT_LT(core.getPlayTime(), 2000 + 10 * 30);
}

TEST_F(TavoCoreTest, SeekTargetsOutsideTheFilmGoToItsNearestEnd) {
    load(doc(sprite(2, 0, 5000, 10)));
    play();
    playUntil(300);
    // Targets are brought into 0 to 5000. LLONG_MIN could not be subtracted from the clock as it
    // stands without overflowing, so the limit matters for more than a sensible position.
    const struct {
        long long targetMs;
        long long playTimeMs;
    } cases[] = {{LLONG_MIN, 0}, {-100000, 0}, {-1, 0}, {LLONG_MAX, 5000}, {5001, 5000}, {2500, 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetMs);
        // One film serves all the cases: a target at its end finishes it, and a seek is accepted
        // from the finished state just as from play or pause.
        ASSERT_EQ(controller().seek(c.targetMs), 0);
        core.runLoopIteration();
        EXPECT_EQ(core.getPlayTime(), c.playTimeMs);
        drainMessages();  // the play step and the pause that follow a seek
        scene();
    }
}

TEST_F(TavoCoreTest, SeekIntoTheEndFinishesWithoutAResume) {
    // The end window opens at 5000 - 50 = 4950, so 4990 lies inside it, and LLONG_MAX is brought
    // back to 5000 first.
    for (const long long targetMs : {4990LL, 5000LL, LLONG_MAX}) {
        SCOPED_TRACE(targetMs);
        load(doc(sprite(2, 0, 5000, 10)));
        play();
        playUntil(300);
        host.states.clear();
        ASSERT_EQ(controller().seek(targetMs), 0);
        drainMessages();  // the seek, its play step into the end window and the pause
        // The controller is in _PAUSE from the moment the seek is accepted, yet the finish of its
        // play step counts, because it carries the number of the current document. The pause
        // message taken afterwards leaves the core finished.
        EXPECT_EQ(controller().getPlayerState(), _FINISH);
        EXPECT_EQ(host.states, std::vector<int>{_FINISH});
        EXPECT_EQ(core.getState(), _FINISH);
        EXPECT_FALSE(log.contains("play finish ignored"));
        scene();
    }
}

TEST_F(TavoCoreTest, FinishOfTheOldFilmLeavesTheNextOnePlaying) {
    load(doc(sprite(2, 0, 1000, 10)));
    play();
    scene();
    // While the core waits out the finish's 50 ms, the host sets the next film and plays it.
    onSleep = [this] {
        // Lets the hook act only in the wait inside the finish, while the old film's duration
        // still stands; setting a document puts the duration to 0.
        if (core.getState() != _FINISH || controller().getDuration() == 0) return;
        onSleep = nullptr;
        ASSERT_EQ(controller().setDataSource("", doc(sprite(3, 0, 5000, 20)), "", true, true), 0);
        ASSERT_EQ(controller().play(false), 0);
    };
    playUntil(1000);
    ASSERT_EQ(core.getState(), _FINISH);
    // For a moment the two sides differ: the core has finished the old film while the controller
    // already plays the next. The finish carries the old document's number, so the controller
    // drops it and the host hears nothing.
    EXPECT_EQ(controller().getPlayerState(), _PLAY);
    EXPECT_TRUE(host.states.empty());

    core.runLoopIteration();  // stop
    scene();
    core.runLoopIteration();  // the next document
    core.runLoopIteration();  // play
    EXPECT_EQ(scene(), std::vector<std::string>{"play:20"});
    EXPECT_EQ(core.getState(), _PLAY);
    EXPECT_EQ(controller().getPlayerState(), _PLAY);
    EXPECT_EQ(controller().pause(), 0);
    EXPECT_TRUE(host.states.empty());
}

TEST_F(TavoCoreTest, TimesOfTheOldFilmAreNotTheNextOnes) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        load(doc(sprite(2, 0, 5000, 10)));
        play();
        playUntil(500);
        if (paused) {
            ASSERT_EQ(controller().pause(), 0);
            core.runLoopIteration();
        }
        core.setCurrentPlayTime();
        ASSERT_GE(controller().getCurrentPlayTime(), 500);
        // The host sets the next film; until the core takes it, the scene's frames report the old one.
        ASSERT_EQ(controller().setDataSource("", doc(sprite(2, 0, 5000, 20)), "", true, true), 0);
        ASSERT_EQ(controller().play(false), 0);
        core.setCurrentPlayTime();
        // The core still holds the old film at 500 ms or later. Its report belongs to an earlier
        // document and must not replace the 0 that the new one began with.
        EXPECT_EQ(controller().getCurrentPlayTime(), 0);
        core.runLoopIteration();  // stop
        scene();
        drainMessages();  // the next document and its play
        ASSERT_TRUE(item(20));
        core.setCurrentPlayTime();
        EXPECT_GT(controller().getCurrentPlayTime(), 0);
        // Ends the second film, and scene() then confirms the stop, so the round that follows
        // starts from a stopped scene.
        controller().stop();
        drainMessages();
        scene();
    }
}

TEST_F(TavoCoreTest, PausedPlayTimeIsTheSeekTarget) {
    load(doc(sprite(2, 0, 5000, 10)));
    play();
    playUntil(300);
    core.setCurrentPlayTime();
    ASSERT_EQ(controller().getCurrentPlayTime(), 300);
    // Seeks by time and by id: the host polls the target while paused, before and after a frame.
    ASSERT_EQ(controller().seek(2000LL), 0);
    drainMessages();
    // Read before any frame has reported, so the seek must have handed its target to the
    // controller by itself.
    EXPECT_EQ(controller().getCurrentPlayTime(), 2000);
    clock.advanceMs(700);
    core.setCurrentPlayTime();
    EXPECT_EQ(controller().getCurrentPlayTime(), 2000);
    // An int argument seeks by id: item 10 starts at 0, so the paused time becomes 0.
    ASSERT_EQ(controller().seek(10), 0);
    drainMessages();
    core.setCurrentPlayTime();
    EXPECT_EQ(controller().getCurrentPlayTime(), 0);
    // A frame's report from before the pause that lands after it is mended by the next frame.
    controller().setCurrentPlayTime(4321);
    core.setCurrentPlayTime();
    EXPECT_EQ(controller().getCurrentPlayTime(), 0);
}

TEST_F(TavoCoreTest, SeekByIdStartsAtTheItemAndUnknownIdsChangeNothing) {
    load(doc(sprite(2, 0, 5000, 10) + "," + sprite(2, 3000, 1000, 11) + "," + sprite(2, 3500, 100, 11)));
    play();
    playUntil(500);
    ASSERT_EQ(controller().pause(), 0);
    core.runLoopIteration();
    // Gives the clock a pause of 1000 ms to account for. A seek that dropped this total without
    // setting a new position would make play time jump.
    clock.advanceMs(1000);
    ASSERT_EQ(controller().resume(), 0);
    drainMessages();
    scene();
    const long long before = core.getPlayTime();

    ASSERT_EQ(controller().seek(77), 0);
    // A seek by id queues only itself and a pause, so the iteration after this one is already the
    // pause.
    core.runLoopIteration();
    EXPECT_EQ(core.getPlayTime(), before);  // the pause total is kept
    core.runLoopIteration();                // pause
    EXPECT_EQ(scene(), std::vector<std::string>{"pause"});

    ASSERT_EQ(controller().resume(), 0);
    drainMessages();
    scene();
    ASSERT_EQ(controller().seek(11), 0);
    core.runLoopIteration();
    // Two items share id 11, one at 3000 and one at 3500, and the first in the document wins.
    EXPECT_EQ(core.getPlayTime(), 3000);  // first match of the id
    EXPECT_TRUE(log.contains("seekId:11 seekPos:-1"));
}

TEST_F(TavoCoreTest, AudioStopsWhenTheClockMovesBeforeItsStart) {
    load(doc(sprite(2, 0, 9000, 10) + "," + sprite(2, 2000, 1000, 11), track(1, 2000, 1000)));
    play();
    playUntil(2100);
    scene();
    ASSERT_TRUE(core.getAudioMap().at(0)->isPlaying());
    ASSERT_TRUE(item(11)->isPlaying());

    ASSERT_EQ(controller().seek(500LL), 0);
    core.runLoopIteration();
    // Pictures are stopped by the seek itself.
    EXPECT_EQ(scene(), (std::vector<std::string>{"stop:10", "stop:11", "seek"}));
    // A start the scene applies late leaves the track playing before its start.
    core.getAudioMap().at(0)->startPlay();
    core.runLoopIteration();
    // A track is stopped on either side of its span: it covers 2000 to 3000 and the clock is back
    // at 500. Item 10 contains 500 and starts again; item 11 does not and stays stopped.
    EXPECT_EQ(scene(), (std::vector<std::string>{"play:10", "stop:0"}));
}

TEST_F(TavoCoreTest, StopStopsVideoAndSoundOnTheCoreThreadAndClearsActions) {
    const NodeKindRegistration video(NodeKind::Video, testVideoBinding());
    load(doc(sprite(2, 0, 5000, 10) + "," + sprite(10, 0, 5000, 11), track(0, 0, 5000)));
    play();
    scene();
    // Takes one more step before the stop, so that anything it queues would show up beside the
    // single "stop" expected below.
    core.runLoopIteration();
    ASSERT_EQ(controller().stop(), 0);
    core.runLoopIteration();
    EXPECT_FALSE(item(11)->isPlaying());
    EXPECT_FALSE(core.getAudioMap().at(0)->isPlaying());
    EXPECT_TRUE(item(10)->isPlaying());  // the scene stops the rest
    EXPECT_EQ(scene(), std::vector<std::string>{"stop"});
    // scene() has just applied the stop to the remaining picture and set the confirmation for a
    // following document.
    EXPECT_TRUE(core.isSpriteStoped());
}

TEST_F(TavoCoreTest, SecondDataSourceWaitsForTheSceneToConfirm) {
    load(doc(sprite(2, 0, 5000, 10)));
    play();
    scene();
    EXPECT_FALSE(core.isSpriteStoped());

    ASSERT_EQ(controller().setDataSource("", doc(sprite(3, 0, 100, 20)), "", true, true), 0);
    core.runLoopIteration();  // stop
    int waits = 0;
    onSleep = [&] {
        // Confirms during the third wait, so the checks after the first two waits fail and are
        // logged, and the one after the third succeeds: three waits, two log lines.
        if (++waits == 3) scene();  // the scene's frame stops everything and confirms
    };
    sleeps.clear();
    core.runLoopIteration();  // data source
    EXPECT_EQ(sleeps, (std::vector<int>{100, 100, 100}));
    EXPECT_TRUE(log.contains("put _INITED msg again"));
    EXPECT_EQ(log.count("some sprites not stoped"), 2u);
    ASSERT_TRUE(item(20));
    EXPECT_FALSE(item(10));
    EXPECT_EQ(core.getDuration(), 100);
    // Taking over a document clears the confirmation, so the one after it has to be confirmed
    // anew.
    EXPECT_FALSE(core.isSpriteStoped());
}

TEST_F(TavoCoreTest, SecondDataSourceIsDroppedWithoutConfirmation) {
    load(doc(sprite(2, 0, 5000, 10)));
    play();
    playUntil(400);
    ASSERT_EQ(controller().setDataSource("", doc(sprite(3, 0, 100, 20)), "", true, true), 0);
    core.runLoopIteration();  // stop: the frame loop is not running, nobody confirms
    sleeps.clear();
    core.runLoopIteration();
    // The core gives up after ten waits of 100 ms and keeps the items it has.
    EXPECT_EQ(sleeps, std::vector<int>(10, 100));
    EXPECT_EQ(log.count("some sprites not stoped"), 10u);
    EXPECT_TRUE(item(10));
    EXPECT_FALSE(item(20));
    // A following play runs on the previous items and clock.
    const long long before = core.getPlayTime();
    // Play time stood at 420 when the stop was taken, and the ten waits add 1000, giving 1420:
    // neither the stop nor the dropped document resets the clock.
    EXPECT_GE(before, 1400);
    ASSERT_EQ(controller().play(false), 0);
    core.runLoopIteration();
    EXPECT_EQ(core.getPlayTime(), before);
}

TEST_F(TavoCoreTest, AStoryReadAlreadyIsBuiltAsItIsAndItsFindingsAreLogged) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("story.json"), doc(sprite(2, 0, 1000, 10) + "," + sprite(2, 500, 2000, 11)));
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", true, true);
    // The player builds from the data: the file is not read again.
    std::filesystem::remove(dir.file("story.json"));
    // This overload takes the story already read. Since the file is gone by now, two items and a
    // duration of 500 + 2000 = 2500 can only come from that data.
    ASSERT_EQ(controller().setDataSource(story, "/tmp/cap/"), 0);
    core.runLoopIteration();
    scene();
    core.runLoopIteration();
    ASSERT_EQ(core.getNodeArray().size(), 2u);
    EXPECT_EQ(core.getDuration(), 2500);
    EXPECT_EQ(log.count("WARNING story: picture "), 2u);  // both sources "s" exist nowhere
    EXPECT_TRUE(log.contains("WARNING story: picture 1 (id 10, line 1): source s does not exist"));

    // Cleared so that the next warning must come from the document loaded as text, which is read
    // by the core itself.
    log.clear();
    load(doc(sprite(2, 0, 1000, 12)));
    EXPECT_TRUE(log.contains("WARNING story: picture 1 (id 12, line 1): source s does not exist"));
}

// The real thread with the wall clock: generous bounds only. The test thread plays
// the scene's part every 20 ms, as the frame driver does.
TEST(TavoCoreThreadTest, PlaysFilmsToTheEndWhileTheSceneRuns) {
    StagePlayerController& controller = *StagePlayerController::getInstance();
    controller.resetForTest();
    HostStates host;
    HostCallbacks::setNativeListener(&host);
    const OutlineKinds kinds;
    {
        TavoCore core;
        core.start(nullptr, nullptr, nullptr);
        int played = 0;
        auto frame = [&] {
            // Empties the action queue in each frame as scene() does, but counts starts, tracks
            // included, instead of listing the actions.
            while (auto action = core.getAction()) {
                if (action->m_pNode && action->m_eAction == SPRITE_PLAY) {
                    action->m_pNode->startPlay();
                    core.setSpritesStoped(false);
                    ++played;
                } else if (action->m_pNode && action->m_eAction == SPRITE_STOP) {
                    action->m_pNode->stopPlay();
                } else if (action->m_eAction == SPRITE_STOP) {
                    for (const auto& item : core.getNodeArray()) item->stopPlay();
                    core.setSpritesStoped(true);
                }
            }
            core.setCurrentPlayTime();
            millSleep(20);
        };
        auto runFrames = [&](const std::function<bool()>& done) {
            // At most 250 frames of 20 ms, about 5 s, so a condition that never comes true ends in
            // a failed check and not in a hang.
            for (int i = 0; i < 250 && !done(); ++i) frame();
        };
        // The second document replaces the first while it plays, after the scene confirms.
        for (const auto& json : {doc(sprite(2, 0, 5000, 10)), doc(sprite(2, 0, 300, 11) + "," + sprite(2, 100, 200, 12),
                                                                track(1, 0, 200))}) {
            ASSERT_EQ(controller.setDataSource("", json, "", true, true), 0);
            // Setting a document puts the duration to 0, so a value other than 0 means that the
            // core has parsed the new one.
            runFrames([&] { return controller.getDuration() != 0; });
            ASSERT_EQ(controller.play(false), 0);
            runFrames([&] { return played > 0; });
        }
        EXPECT_EQ(controller.getDuration(), 300);
        runFrames([&] { return controller.getPlayerState() == _FINISH; });
        EXPECT_EQ(controller.getPlayerState(), _FINISH);
        // One item of the first film, and two items and a track of the second, make four starts.
        EXPECT_GE(played, 4);
    }  // the core's thread is joined here, mid-loop
    HostCallbacks::setNativeListener(nullptr);
    // Only the second film reaches its end. The states are read after the core's thread has been
    // joined, so no callback can still be adding to them.
    EXPECT_EQ(host.states, std::vector<int>{_FINISH});
    controller.resetForTest();
}

// Looks through the names of this process's threads. The comm file ends in a line break, so only
// the beginning is compared. If the folder cannot be opened, the loop has nothing to visit and the
// answer is false.
bool coreThreadRunning() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (testsupport::readFile(task.path().string() + "/comm").rfind("tavo-core", 0) == 0) return true;
    }
    return false;
}

TEST(TavoCoreThreadTest, ProcessExitsCleanlyWhileTheCoreThreadRuns) {
    // In this style the child process runs the test binary anew up to the statement, so it does
    // not inherit a copy of a process in which other threads were running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcomes apart: 3 means the core's thread was still there after the
    // later registered exit handlers, 4 that it was not running 200 ms after the start, and 0 that
    // it ran and was gone in time.
    EXPECT_EXIT(
        {
            // Registered first, so it runs after the core's own exit handler.
            std::atexit([] {
                if (coreThreadRunning()) std::_Exit(3);
            });
            auto* core = new TavoCore();  // left running on purpose, as the scene leaves it
            core->start(nullptr, nullptr, nullptr);
            StagePlayerController::getInstance()->setDataSource("", doc(sprite(2, 0, 60000, 10)), "", true, true);
            StagePlayerController::getInstance()->play(false);
            millSleep(200);
            if (!coreThreadRunning()) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
