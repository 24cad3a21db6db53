/*
 * Drives the controller singleton through its public commands and checks three things together:
 * the state it holds, the messages it queues for the player and what it tells the host. reach()
 * brings it into a chosen state with an empty queue, sendCommand() issues one command, and drain()
 * takes out what that command queued. Later tests cover callbacks to a native listener, the end of
 * a film matched by its document number, and commands and queue traffic from several threads. The
 * controller is shared by the whole process, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "support/TestSupport.h"
#include "core/HostCallbacks.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"

namespace {

// The order is relied on: the values index kCommandName and Row::after, and the tests step through
// them as the integers 0 to 6.
enum Command { SET_SOURCE, PLAY, PAUSE, RESUME, SEEK_TIME, SEEK_ID, STOP };
const char* const kCommandName[] = {"setDataSource", "play", "pause", "resume", "seekTime", "seekId", "stop"};

int sendCommand(Command c) {
    auto& ctl = *StagePlayerController::getInstance();
    switch (c) {
        case SET_SOURCE: return ctl.setDataSource("doc.json", "", "/tmp/cap/", false, false);
        case PLAY: return ctl.play(true);
        case PAUSE: return ctl.pause();
        case RESUME: return ctl.resume();
        // The argument's type picks the overload: a long long is a time in milliseconds, an int is
        // an item id.
        case SEEK_TIME: return ctl.seek(2000LL);
        case SEEK_ID: return ctl.seek(7);
        case STOP: return ctl.stop();
    }
    return 0;
}

// Drives the controller into `state` through its public commands.
void reach(TavoPlayerState state) {
    auto& ctl = *StagePlayerController::getInstance();
    ctl.resetForTest();
    switch (state) {
        case _IDLE: break;
        case _INITED: sendCommand(SET_SOURCE); break;
        case _PLAY: sendCommand(SET_SOURCE), sendCommand(PLAY); break;
        case _PAUSE: sendCommand(SET_SOURCE), sendCommand(PLAY), sendCommand(PAUSE); break;
        case _FINISH:
            // No command leads to _FINISH. It takes a finish notice that carries the number of the
            // document now set.
            sendCommand(SET_SOURCE), sendCommand(PLAY), ctl.notifyPlayFinish(ctl.lastDataSourceNumber());
            break;
        default: FAIL() << "not a held state";
    }
    // A failed ASSERT leaves reach() only, and the calling test goes on, so later failures in that
    // test may follow from this one.
    ASSERT_EQ(ctl.getPlayerState(), state);
    // Drops the messages queued on the way here, so that a test sees only those of its own
    // command.
    ctl.clearPlayMsg();
}

struct Drained {
    std::vector<int> kinds;
    std::vector<std::shared_ptr<PlayMsg>> msgs;
};

// Empties the queue up to the first null. The kinds are kept apart so that a whole sequence can be
// compared at once, while the messages stay available for their arguments.
Drained drain() {
    Drained d;
    while (auto m = StagePlayerController::getInstance()->getPlayMsg()) {
        d.kinds.push_back(m->m_state);
        d.msgs.push_back(m);
    }
    return d;
}

}  // namespace

// Resets the singleton before and after each test, so neither state, queue nor times leak from one
// test into another or into other suites of the process.
class ControllerStateTable : public ::testing::Test {
protected:
    void SetUp() override { StagePlayerController::getInstance()->resetForTest(); }
    void TearDown() override { StagePlayerController::getInstance()->resetForTest(); }
    testsupport::LogCapture log{1};
};

TEST_F(ControllerStateTable, EveryCommandInEveryState) {
    const int R = -1;  // refused
    // Expected state after each command from each held state; R = refused.
    struct Row {
        TavoPlayerState from;
        int after[7];  // indexed by Command
    };
    // Read a row as "from this state, each command in enum order". From _FINISH a resume is
    // refused but both seeks are accepted and lead to _PAUSE, so a finished film is played on by
    // seeking first and resuming then.
    const Row table[] = {
        {_IDLE, {_INITED, R, R, R, R, R, R}},
        {_INITED, {_INITED, _PLAY, R, R, R, R, _IDLE}},
        {_PLAY, {_INITED, R, _PAUSE, R, _PAUSE, _PAUSE, _IDLE}},
        {_PAUSE, {_INITED, R, R, _PLAY, _PAUSE, _PAUSE, _IDLE}},
        {_FINISH, {_INITED, R, R, R, _PAUSE, _PAUSE, _IDLE}},
    };
    for (const auto& row : table) {
        for (int c = SET_SOURCE; c <= STOP; ++c) {
            // Each cell starts from a newly reached state, since the command of the cell before
            // may have changed it. The log is cleared afterwards, so that lines written on the way
            // do not count.
            reach(row.from);
            log.clear();
            const int result = sendCommand(static_cast<Command>(c));
            const auto queued = drain().kinds;
            const std::string where = std::string(kCommandName[c]) + " from state " + std::to_string(row.from);
            if (row.after[c] == R) {
                EXPECT_EQ(result, -1) << where;
                EXPECT_EQ(StagePlayerController::getInstance()->getPlayerState(), row.from) << where;
                EXPECT_TRUE(queued.empty()) << where;
                EXPECT_TRUE(log.contains("WARNING action " + std::to_string(row.from) + " failed")) << where;
            } else {
                EXPECT_EQ(result, 0) << where;
                EXPECT_EQ(StagePlayerController::getInstance()->getPlayerState(), row.after[c]) << where;
                EXPECT_FALSE(queued.empty()) << where;
                EXPECT_FALSE(log.contains("failed")) << where;
            }
        }
    }
}

TEST_F(ControllerStateTable, QueuedMessagesInOrder) {
    struct Case {
        TavoPlayerState from;
        Command command;
        std::vector<int> kinds;
    };
    // A seek by time queues a play between the seek and the pause, so the player takes one step at
    // the target before it halts; a seek by id goes straight to the pause. Setting a document
    // queues a stop ahead of the new source.
    const Case cases[] = {
        {_PLAY, SEEK_TIME, {_SEEK, _PLAY, _PAUSE}},
        {_PLAY, SEEK_ID, {_SEEK, _PAUSE}},
        {_PAUSE, RESUME, {_RESUME, _PLAY}},
        {_PLAY, PAUSE, {_PAUSE}},
        {_INITED, PLAY, {_PLAY}},
        {_PLAY, STOP, {_STOP}},
        {_PLAY, SET_SOURCE, {_STOP, _INITED}},
    };
    for (const auto& c : cases) {
        reach(c.from);
        sendCommand(c.command);
        EXPECT_EQ(drain().kinds, c.kinds) << kCommandName[c.command];
    }
}

TEST_F(ControllerStateTable, MessagesCarryTheirArguments) {
    // The commands below form a chain: each is accepted only because the one before left the right
    // state, from _INITED over _PLAY, _PAUSE and _PLAY again to _PAUSE.
    reach(_INITED);
    sendCommand(PLAY);
    auto play = drain().msgs.at(0);
    EXPECT_TRUE(play->m_bUseCamera);

    sendCommand(SEEK_TIME);
    auto seekTime = std::dynamic_pointer_cast<SeekMsg>(drain().msgs.at(0));
    ASSERT_TRUE(seekTime);
    // A seek message has a field for each way of seeking, and the one not used holds -1: here id
    // -1 and time 2000, further down id 7 and time -1.
    EXPECT_EQ(seekTime->m_nSeekId, -1);
    EXPECT_EQ(seekTime->m_nSeekPos, 2000);

    sendCommand(RESUME);
    auto resumed = drain().msgs;
    EXPECT_FALSE(resumed.at(1)->m_bUseCamera);  // the play queued by resume turns the camera off

    sendCommand(SEEK_ID);
    auto seekId = std::dynamic_pointer_cast<SeekMsg>(drain().msgs.at(0));
    ASSERT_TRUE(seekId);
    EXPECT_EQ(seekId->m_nSeekId, 7);
    EXPECT_EQ(seekId->m_nSeekPos, -1);

    StagePlayerController::getInstance()->setDataSource("f.json", "{}", "/cap/", true, false);
    // Message 0 is the stop that precedes a new document, so the source is message 1.
    auto source = std::dynamic_pointer_cast<SetDataSourceMsg>(drain().msgs.at(1));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->filepath, "f.json");
    EXPECT_EQ(source->jsonContent, "{}");
    EXPECT_EQ(source->capPath, "/cap/");
    EXPECT_TRUE(source->m_bNoTitle);
    EXPECT_FALSE(source->m_bNoTail);
    const unsigned long long number = StagePlayerController::getInstance()->lastDataSourceNumber();
    EXPECT_EQ(source->m_nNumber, number);
    StagePlayerController::getInstance()->setDataSource("g.json", "", "", false, false);
    // The number grows by one with each document set; a finish notice is later matched against it.
    EXPECT_EQ(std::dynamic_pointer_cast<SetDataSourceMsg>(drain().msgs.at(1))->m_nNumber, number + 1);
}

TEST_F(ControllerStateTable, NewDataSourceDropsQueuedCommandsAndResetsTimes) {
    reach(_PLAY);
    auto& ctl = *StagePlayerController::getInstance();
    ctl.setDuration(5000);
    ctl.setCurrentPlayTime(1234);
    sendCommand(PAUSE);
    sendCommand(RESUME);
    // The new document throws away the pause and resume still waiting in the queue, which were
    // meant for the old one, and sets duration and play time back to 0.
    sendCommand(SET_SOURCE);
    EXPECT_EQ(drain().kinds, (std::vector<int>{_STOP, _INITED}));
    EXPECT_EQ(ctl.getDuration(), 0);
    EXPECT_EQ(ctl.getCurrentPlayTime(), 0);
}

TEST_F(ControllerStateTable, StopClearsVideoLayerDrawFlag) {
    reach(_PLAY);
    g_bVideoLayerDraw = true;
    sendCommand(STOP);
    EXPECT_FALSE(g_bVideoLayerDraw);
}

namespace {

// Collects what the host would receive. Each callback takes the lock, so calls may come from
// different threads; the tests read the vectors without it, after the calls that fill them have
// returned.
struct RecordingListener : HostCallbacks::HostListener {
    std::mutex mutex;
    std::vector<int> states;
    std::vector<long long> times;
    std::vector<std::string> paths;
    void onPlayState(int s) override {
        std::lock_guard<std::mutex> l(mutex);
        states.push_back(s);
    }
    void onCurrentTime(long long ms) override {
        std::lock_guard<std::mutex> l(mutex);
        times.push_back(ms);
    }
    void onScreenPngFilePath(const std::string& p) override {
        std::lock_guard<std::mutex> l(mutex);
        paths.push_back(p);
    }
};

// Declare it after the listener it registers: locals are destroyed in reverse order, so the
// controller's side lets go of the pointer before the listener is gone.
struct ListenerScope {
    explicit ListenerScope(HostCallbacks::HostListener* l) { HostCallbacks::setNativeListener(l); }
    ~ListenerScope() { HostCallbacks::setNativeListener(nullptr); }
};

}  // namespace

TEST_F(ControllerStateTable, CurrentTimeReachesHostOnNineOfTenCalls) {
    RecordingListener listener;
    ListenerScope scope(&listener);
    auto& ctl = *StagePlayerController::getInstance();
    // Calls 0, 10 and 20 are not passed on, so 18 of the 21 times reach the host.
    for (int i = 0; i < 21; ++i) ctl.setCurrentPlayTime(i * 33);
    std::vector<long long> expected;
    for (int i = 0; i < 21; ++i)
        if (i % 10 != 0) expected.push_back(i * 33);
    EXPECT_EQ(listener.times, expected);
    // The last call, 20, is one of those held back from the host, yet its 660 ms is stored: only
    // the report is thinned out, not the value.
    EXPECT_EQ(ctl.getCurrentPlayTime(), 20 * 33);
}

TEST_F(ControllerStateTable, PlayFinishAndScreenshotReachTheHost) {
    RecordingListener listener;
    ListenerScope scope(&listener);
    reach(_PLAY);
    auto& ctl = *StagePlayerController::getInstance();
    // The state change checked below is logged at info level, so that level has to be let through.
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_INFO);
    ctl.notifyPlayFinish(ctl.lastDataSourceNumber());
    EXPECT_EQ(ctl.getPlayerState(), _FINISH);
    EXPECT_EQ(drain().kinds, (std::vector<int>{_FINISH}));
    EXPECT_TRUE(log.contains("INFO setPlayerState _FINISH"));
    ctl.notifyScreenshotSuccess("/cap/1_2_3.png");
    // The literal pins the number the host receives for _FINISH. It is the only entry, so setting
    // a document and playing it were not reported through this callback.
    EXPECT_EQ(listener.states, (std::vector<int>{7}));
    EXPECT_EQ(listener.paths, (std::vector<std::string>{"/cap/1_2_3.png"}));
}

TEST_F(ControllerStateTable, PlayFinishEndsItsOwnDocumentPlayingOrPaused) {
    RecordingListener listener;
    ListenerScope scope(&listener);
    auto& ctl = *StagePlayerController::getInstance();
    struct Case {
        const char* what;
        TavoPlayerState reached;
        bool newDocument;  // the host set another document after the finished one
        TavoPlayerState after;
    };
    const Case cases[] = {
        {"playing", _PLAY, false, _FINISH},
        {"paused, or sought into the end", _PAUSE, false, _FINISH},
        {"stopped", _IDLE, false, _IDLE},
        {"finished already", _FINISH, false, _FINISH},
        {"next document set", _INITED, true, _INITED},
        {"next document playing", _PLAY, true, _PLAY},
        {"next document paused", _PAUSE, true, _PAUSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reach(_PLAY);
        // Remembers the film that will report its end. The branches below then move the controller
        // on, either within this film or to another document with a higher number.
        const unsigned long long finished = ctl.lastDataSourceNumber();
        if (c.newDocument) {
            sendCommand(SET_SOURCE);
            if (c.reached != _INITED) sendCommand(PLAY);
            if (c.reached == _PAUSE) sendCommand(PAUSE);
        } else if (c.reached == _PAUSE) {
            // Pauses by way of a seek, because a seek leaves the controller in _PAUSE while its
            // play step may still run into the end of the film.
            sendCommand(SEEK_TIME);
        } else if (c.reached == _IDLE) {
            sendCommand(STOP);
        } else if (c.reached == _FINISH) {
            ctl.notifyPlayFinish(finished);
        }
        ASSERT_EQ(ctl.getPlayerState(), c.reached);
        drain();
        listener.states.clear();
        ctl.notifyPlayFinish(finished);
        EXPECT_EQ(ctl.getPlayerState(), c.after);
        // A finish counts only when it moves the state into _FINISH. A second notice for the same
        // film queues nothing and tells the host nothing.
        const bool accepted = c.after == _FINISH && c.reached != _FINISH;
        EXPECT_EQ(drain().kinds, accepted ? std::vector<int>{_FINISH} : std::vector<int>{});
        EXPECT_EQ(listener.states, accepted ? std::vector<int>{_FINISH} : std::vector<int>{});
    }
    // The next document can still be played, paused and finished.
    reach(_PLAY);
    const unsigned long long old = ctl.lastDataSourceNumber();
    sendCommand(SET_SOURCE);
    // The old number no longer matches, so the state stays _INITED. Had the notice been taken, the
    // play below would be refused, as the state table shows for _FINISH.
    ctl.notifyPlayFinish(old);
    EXPECT_EQ(ctl.play(false), 0);
    EXPECT_EQ(ctl.pause(), 0);
}

TEST_F(ControllerStateTable, HostMayCallBackFromThePlayStateCallback) {
    struct StopOnFinish : HostCallbacks::HostListener {
        // Starts at 1, which is neither success (0) nor refusal (-1), so a callback that never ran
        // also fails the check.
        int stopResult = 1;
        void onPlayState(int) override { stopResult = StagePlayerController::getInstance()->stop(); }
    } listener;
    ListenerScope scope(&listener);
    reach(_PLAY);
    auto& ctl = *StagePlayerController::getInstance();
    ctl.notifyPlayFinish(ctl.lastDataSourceNumber());  // would deadlock under the controller's lock
    EXPECT_EQ(listener.stopResult, 0);
    EXPECT_EQ(StagePlayerController::getInstance()->getPlayerState(), _IDLE);
}

TEST_F(ControllerStateTable, ConcurrentCommandsKeepAHeldStateAndLoseNoMessage) {
    auto& ctl = *StagePlayerController::getInstance();
    reach(_PLAY);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // Six threads send 300 commands each. Starting at offset t makes the threads issue
        // different commands in the same round, which mixes accepted and refused ones.
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) sendCommand(static_cast<Command>((t + i) % 7));
        });
    }
    const std::set<int> held = {_IDLE, _INITED, _PLAY, _PAUSE, _FINISH};
    // Reads the state while the commands run; a value outside the held set would mean that a
    // half-done change can be seen.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(held.count(ctl.getPlayerState()));
    for (auto& th : threads) th.join();
    EXPECT_TRUE(held.count(ctl.getPlayerState()));
    // Whatever the interleaving, state and queue change together: the last queued message
    // is the one the last accepted command ended with.
    const std::map<int, int> lastKindOfState = {{_IDLE, _STOP}, {_INITED, _INITED}, {_PLAY, _PLAY}, {_PAUSE, _PAUSE}};
    const auto kinds = drain().kinds;
    ASSERT_FALSE(kinds.empty());
    // The map has no entry for _FINISH, for which at() would throw; none is needed, as no thread
    // here sends a finish notice. Both pause and seek end with a _PAUSE message and state.
    EXPECT_EQ(kinds.back(), lastKindOfState.at(ctl.getPlayerState()));
}

TEST_F(ControllerStateTable, ConcurrentProducersLoseNoQueuedMessage) {
    auto& ctl = *StagePlayerController::getInstance();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ctl] {
            for (int i = 0; i < kEach; ++i) ctl.putPlayMsg(std::make_shared<PlayMsg>(_PLAY));
        });
    size_t taken = 0;
    // Takes messages while the producers still add them, so a null here means "empty for now" and
    // not "done". The loop ends once 4 * 2000 = 8000 have come out.
    while (taken < kThreads * kEach) {
        if (ctl.getPlayMsg()) ++taken;
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(taken, static_cast<size_t>(kThreads * kEach));
    EXPECT_FALSE(ctl.getPlayMsg());
}
