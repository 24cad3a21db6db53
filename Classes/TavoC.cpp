// The C interface (include/tavo/tavo.h): a thin layer over the exported API, the
// player controller and the engine runner. Every entry point catches every exception.
#include "tavo/tavo.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "EngineRunner.h"
#include "PixelsCapture.h"
#include "TavoEngine.h"
#include "TavoInterface.h"
#include "android/audio/Mixer.h"
#include "common/TavoLog.h"
#include "core/HostCallbacks.h"
#include "core/StagePlayerController.h"
#include "engine/platform/AndroidLog.h"

namespace {

// Each side falls back on its own when it is zero or negative: a request for 1280 x 0 opens as
// 1280 x 540.
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 540;
// The timeout message in setStory spells this bound out as "10 s", so the two must change
// together.
constexpr auto kStoryAnswerBound = std::chrono::seconds(10);

const auto& controller() { return StagePlayerController::getInstance(); }

// Runs body; an exception becomes an ERROR line naming the entry point, and `failure`.
template <typename Result, typename Body>
Result guarded(const char* entry, Result failure, Body&& body) noexcept {
    // Result is deduced from `failure` alone, which is why callers write size_t{0}, int64_t{0} or
    // a cast nullptr; the body's value is converted to that type.
    try {
        return body();
    } catch (const std::exception& error) {
        // The function is noexcept, so an exception from the logging itself would end the process.
        // The inner try swallows it and the caller still gets `failure`.
        try { LOGE("%s: %s", entry, error.what()); } catch (...) {}
    } catch (...) {
        try { LOGE("%s: unknown exception", entry); } catch (...) {}
    }
    return failure;
}

// True while this thread is inside a host callback. clearAndWait reads it so as not to wait for
// the very callback it was called from, whose count cannot drop before it returns.
thread_local bool t_inCallback = false;

// The registered callbacks, handed to the controller as its native listener. Lives for
// the process: the controller's threads may report while a player closes.
class CallbackHub final : public HostCallbacks::HostListener {
public:
    // Does not wait, unlike clearAndWait: a callback that already took its copy finishes with the
    // old table and user pointer. A null argument becomes a table of null pointers, which the
    // reporting methods skip.
    void set(const tavo_callbacks* callbacks, void* user) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callbacks = callbacks ? *callbacks : tavo_callbacks{};
        m_user = user;
    }

    // Removes the callbacks; returns once none runs any more (but one that calls this).
    void clearAndWait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callbacks = tavo_callbacks{};
        m_user = nullptr;
        // The wait releases m_mutex, which the running callbacks need in order to count themselves
        // down.
        if (!t_inCallback) m_idle.wait(lock, [this] { return m_running == 0; });
    }

    void onPlayState(int state) override {
        reportState(static_cast<tavo_state>(state));
        // on_finish goes out after on_state and as a call of its own with a fresh copy of the
        // table, so callbacks replaced in between already apply to it.
        if (state == TAVO_STATE_FINISH) call([](const tavo_callbacks& c, void* user) {
            if (c.on_finish) c.on_finish(user);
        });
    }
    void onCurrentTime(long long ms) override {
        call([ms](const tavo_callbacks& c, void* user) {
            if (c.on_play_time) c.on_play_time(user, ms);
        });
    }
    void onScreenPngFilePath(const std::string& path) override {
        call([&path](const tavo_callbacks& c, void* user) {
            if (c.on_screenshot) c.on_screenshot(user, path.c_str());
        });
    }

    void reportState(tavo_state state) {
        call([state](const tavo_callbacks& c, void* user) {
            if (c.on_state) c.on_state(user, state);
        });
    }

private:
    template <typename Call>
    void call(Call&& invoke) {
        // The table is copied under the lock and invoked without it, so a callback may itself
        // replace or clear the callbacks without deadlocking on m_mutex.
        tavo_callbacks callbacks;
        void* user;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            callbacks = m_callbacks;
            user = m_user;
            // Counted in the same locked section as the copy: clearAndWait either finds this call
            // in m_running or has run before it and left it an empty table.
            ++m_running;
        }
        // Reports can nest on one thread when a callback causes another one. Only the outermost
        // call resets the flag; otherwise the rest of the outer callback would look like ordinary
        // code to clearAndWait.
        const bool outer = !t_inCallback;
        t_inCallback = true;
        invoke(callbacks, user);
        if (outer) t_inCallback = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    tavo_callbacks m_callbacks{};  // guarded by m_mutex
    void* m_user = nullptr;        // guarded by m_mutex
    int m_running = 0;             // callbacks in progress, guarded by m_mutex
};

CallbackHub& hub() {
    static auto* callbacks = new CallbackHub();  // never destroyed, see above
    return *callbacks;
}

// Held for the whole of open and close, so the two cannot overlap and a second open sees either a
// finished player or none.
std::mutex g_openMutex;
tavo_player* g_openPlayer = nullptr;  // guarded by g_openMutex

tavo_log_level levelOfPriority(int priority) {
    switch (priority) {
        case engine::LOG_PRIORITY_ERROR: return TAVO_LOG_ERROR;
        case engine::LOG_PRIORITY_WARN: return TAVO_LOG_WARNING;
        case engine::LOG_PRIORITY_INFO: return TAVO_LOG_INFO;
        default: return TAVO_LOG_DEBUG;
    }
}

}  // namespace

struct tavo_player {
    // Set only when tavo_player_open started the engine itself. Closing then stops it, while an
    // engine that was already running is left alone.
    bool ownsEngine = false;
    // All zero when the host passes no options, which reads as the default size with title and
    // tail kept.
    tavo_options options{};
    std::string screenshotDir;

    std::mutex commandMutex;  // one command at a time, so state reports follow the calls' order
    std::string storyError;   // guarded by commandMutex
    bool storyAccepted = false;  // guarded by commandMutex: a rejected story is not played

    // The running recording's frame size and a count of starts and stops, so a pull
    // never copies a frame of another recording than the one it sized.
    std::mutex recordMutex;
    // Zero while no recording runs; tavo_record_pull answers that with TAVO_ERR_NO_FRAME.
    size_t frameBytes = 0;            // guarded by recordMutex
    unsigned long long recording = 0;  // guarded by recordMutex
};

namespace {

// Runs a player command and reports the state it leaves when it changed.
template <typename Command>
tavo_status command(const char* entry, tavo_player* player, Command&& run) {
    // The state is read before and after run() under commandMutex, and a change is reported even
    // when the command failed. A nonzero result becomes TAVO_ERR_STATE, so run() has to return 0
    // for success.
    return guarded(entry, TAVO_ERR_INTERNAL, [&] {
        if (!player) return TAVO_ERR_ARGUMENT;
        std::lock_guard<std::mutex> lock(player->commandMutex);
        const int before = controller()->getPlayerState();
        const int result = run();
        const int after = controller()->getPlayerState();
        if (after != before) hub().reportState(static_cast<tavo_state>(after));
        return result == 0 ? TAVO_OK : TAVO_ERR_STATE;
    });
}

tavo_status setStory(const char* entry, tavo_player* player, const char* path, const char* json) {
    return guarded(entry, TAVO_ERR_INTERNAL, [&] {
        if (!player || (!path && !json)) return TAVO_ERR_ARGUMENT;
        std::lock_guard<std::mutex> lock(player->commandMutex);
        player->storyError.clear();
        // Reset before anything can return, so a story that times out, is replaced or is rejected
        // stays refused by tavo_play.
        player->storyAccepted = false;
        const int before = controller()->getPlayerState();
        TavoSetDataSource(path ? path : "", json ? json : "", player->screenshotDir, player->options.no_title != 0,
                          player->options.no_tail != 0);
        // The verdict comes later, and this number ties it to the story just set. commandMutex
        // stays held during the wait below, so other commands on this player can be held up for as
        // long as the bound.
        const unsigned long long number = controller()->lastDataSourceNumber();
        // Compared with the earlier state so that replacing a story in a player that is already
        // INITED sends no repeated report.
        if (controller()->getPlayerState() != before) hub().reportState(TAVO_STATE_INITED);
        StagePlayerController::DataSourceResult result;
        if (!controller()->waitDataSourceResult(number, kStoryAnswerBound, result)) {
            player->storyError = "the player did not read the story within 10 s";
            return TAVO_ERR_TIMEOUT;
        }
        // TavoSetDataSource can also be called directly, without commandMutex, so a newer story's
        // result may arrive here and must not be taken for this one's.
        if (result.number != number) {
            player->storyError = "another story was set meanwhile";
            return TAVO_ERR_REJECTED;
        }
        if (result.accepted) {
            player->storyAccepted = true;
            return TAVO_OK;
        }
        player->storyError = result.reason.empty() ? "the story was rejected" : result.reason;
        return TAVO_ERR_REJECTED;
    });
}

}  // namespace

extern "C" {

const char* tavo_version(void) { return TavoGetVersion(); }

tavo_status tavo_set_log(tavo_log_level level, tavo_log_fn fn, void* user) {
    return guarded("tavo_set_log", TAVO_ERR_INTERNAL, [&] {
        // Relies on the levels rising from ERROR to DEBUG, as does the comparison in the sink
        // below.
        if (level < TAVO_LOG_ERROR || level > TAVO_LOG_DEBUG) return TAVO_ERR_ARGUMENT;
        TavoLog::getInstance()->setLogLevel(static_cast<TavoLog::LogLevel>(level));
        if (!fn) {
            engine::setLogSink(nullptr);
            return TAVO_OK;
        }
        // level, fn and user are captured by value, so whatever user points to must stay valid
        // until another call replaces or removes the sink.
        engine::setLogSink([level, fn, user](int priority, const std::string&, const std::string& text) {
            const tavo_log_level lineLevel = levelOfPriority(priority);
            // With level at TAVO_LOG_WARNING an INFO line is dropped here, while WARNING and ERROR
            // lines go through.
            if (lineLevel > level) return;
            // Trailing line ends are cut, so "done\r\n" reaches the host as "done". The text
            // passed to fn is a temporary: a host that keeps it must copy it before returning.
            size_t length = text.size();
            while (length && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
            fn(user, lineLevel, text.substr(0, length).c_str());
        });
        return TAVO_OK;
    });
}

tavo_player* tavo_player_open(const tavo_options* options) {
    return guarded("tavo_player_open", static_cast<tavo_player*>(nullptr), [&]() -> tavo_player* {
        std::lock_guard<std::mutex> lock(g_openMutex);
        if (g_openPlayer) {
            LOGE("tavo_player_open: the player is open already");
            return nullptr;
        }
        // Owned by the unique_ptr until the last step, so a failed engine start or an exception
        // frees the half-opened player and g_openPlayer stays null.
        auto player = std::make_unique<tavo_player>();
        if (options) player->options = *options;
        if (player->options.screenshot_dir) player->screenshotDir = player->options.screenshot_dir;
        player->options.screenshot_dir = nullptr;  // kept as our own copy
        const int width = player->options.width > 0 ? player->options.width : kDefaultWidth;
        const int height = player->options.height > 0 ? player->options.height : kDefaultHeight;
        // The size matters only when the engine is started here; with one already running, width
        // and height go unused.
        if (!EngineRunner::getInstance().isRunning()) {
            if (TavoEngineStart(width, height) != 0) return nullptr;
            player->ownsEngine = true;
        }
        HostCallbacks::setNativeListener(&hub());
        g_openPlayer = player.release();
        return g_openPlayer;
    });
}

void tavo_player_close(tavo_player* player) {
    guarded("tavo_player_close", 0, [&] {
        if (!player) return 0;
        std::lock_guard<std::mutex> lock(g_openMutex);
        // Compared as a pointer before anything is read through it, so closing a player that is
        // not the open one does nothing.
        if (player != g_openPlayer) return 0;
        // The order matters: recording and playback stop while the callbacks are still registered,
        // then the callbacks are drained, and only then are the listener, the engine and the
        // player taken away. Deleting earlier would leave steps here working on a freed player.
        tavo_record_stop(player);
        const int state = controller()->getPlayerState();
        if (state != TAVO_STATE_IDLE && state != TAVO_STATE_STOP) TavoStop();
        hub().clearAndWait();
        HostCallbacks::setNativeListener(nullptr);
        if (player->ownsEngine) TavoEngineStop();
        g_openPlayer = nullptr;
        delete player;
        return 0;
    });
}

tavo_status tavo_set_callbacks(tavo_player* player, const tavo_callbacks* callbacks, void* user) {
    return guarded("tavo_set_callbacks", TAVO_ERR_INTERNAL, [&] {
        if (!player) return TAVO_ERR_ARGUMENT;
        // The hub is shared by the process; the player is only checked for null.
        hub().set(callbacks, user);
        return TAVO_OK;
    });
}

tavo_status tavo_set_story_file(tavo_player* player, const char* path) {
    return setStory("tavo_set_story_file", player, path, nullptr);
}

tavo_status tavo_set_story_json(tavo_player* player, const char* json) {
    return setStory("tavo_set_story_json", player, nullptr, json);
}

const char* tavo_story_error(const tavo_player* player) {
    // The pointer leads into storyError itself, so it holds only until the next story is set or
    // the player is closed.
    return guarded("tavo_story_error", "", [&] { return player ? player->storyError.c_str() : ""; });
}

tavo_status tavo_play(tavo_player* player, int camera_background) {
    // Calls the controller rather than TavoPlay, which returns nothing, because command() needs
    // the result. Pause, resume and stop do the same.
    return command("tavo_play", player, [&] {
        LOGD("TavoPlay");
        // A story that was not accepted can still leave the player INITED, so the state alone does
        // not tell whether it may be played. The -1 becomes TAVO_ERR_STATE.
        if (!player->storyAccepted && controller()->getPlayerState() == TAVO_STATE_INITED) return -1;
        return controller()->play(camera_background != 0);
    });
}

tavo_status tavo_pause(tavo_player* player) {
    return command("tavo_pause", player, [] {
        LOGD("TavoPause");
        return controller()->pause();
    });
}

tavo_status tavo_resume(tavo_player* player) {
    return command("tavo_resume", player, [] {
        LOGD("TavoResume");
        return controller()->resume();
    });
}

tavo_status tavo_stop(tavo_player* player) {
    return command("tavo_stop", player, [] {
        LOGD("TavoStop");
        return controller()->stop();
    });
}

tavo_status tavo_seek(tavo_player* player, int64_t ms) {
    // TavoSeek catches its own exceptions and returns -1, so a failure inside it arrives as
    // TAVO_ERR_STATE, not TAVO_ERR_INTERNAL.
    return command("tavo_seek", player, [ms] { return TavoSeek(ms); });
}

tavo_status tavo_seek_to_item(tavo_player* player, int item_id) {
    return command("tavo_seek_to_item", player, [item_id] { return TavoSeekId(item_id); });
}

// The controller is one per process, so this getter and the two after it do not read the handle
// and also answer for a null one.
tavo_state tavo_get_state(const tavo_player* player) {
    (void)player;
    return guarded("tavo_get_state", TAVO_STATE_IDLE, [] { return static_cast<tavo_state>(TavoGetPlayerState()); });
}

int64_t tavo_duration(const tavo_player* player) {
    (void)player;
    return guarded("tavo_duration", int64_t{0}, [] { return static_cast<int64_t>(TavoGetDuration()); });
}

int64_t tavo_play_time(const tavo_player* player) {
    (void)player;
    return guarded("tavo_play_time", int64_t{0}, [] { return static_cast<int64_t>(TavoGetCurrentPlayTime()); });
}

tavo_status tavo_record_start(tavo_player* player, int width, int height, tavo_format format) {
    return guarded("tavo_record_start", TAVO_ERR_INTERNAL, [&] {
        // Both sides must be even because 4:2:0 chroma has half the width and half the height of
        // the picture.
        if (!player || width <= 0 || height <= 0 || width % 2 || height % 2) return TAVO_ERR_ARGUMENT;
        if (format != TAVO_FORMAT_I420 && format != TAVO_FORMAT_NV12) return TAVO_ERR_ARGUMENT;
        std::lock_guard<std::mutex> lock(player->recordMutex);
        // The new number and the zero size come first, so pulls that overlap the start are turned
        // away, and a start that fails leaves no size behind.
        ++player->recording;
        player->frameBytes = 0;
        PixelsCapture::getCaptureInstance()->initCapture();
        // The format is passed on unconverted, so tavo_format has to use the same numbers as
        // TavoStartRecord's colorFormat.
        TavoStartRecord(width, height, format);
        // TavoStartRecord returns nothing; asking the controller is how a failed start is noticed.
        if (!controller()->needRecord()) return TAVO_ERR_INTERNAL;
        // One byte of luma per pixel plus half a byte of chroma: 960 x 540 gives 518400 + 259200 =
        // 777600 bytes.
        player->frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
        return TAVO_OK;
    });
}

tavo_status tavo_record_stop(tavo_player* player) {
    return guarded("tavo_record_stop", TAVO_ERR_INTERNAL, [&] {
        if (!player) return TAVO_ERR_ARGUMENT;
        std::lock_guard<std::mutex> lock(player->recordMutex);
        // A pull that is waiting for a frame at this moment finds a different number afterwards
        // and discards what it got.
        ++player->recording;
        player->frameBytes = 0;
        TavoStopRecord();
        return TAVO_OK;
    });
}

size_t tavo_record_frame_size(const tavo_player* player) {
    return guarded("tavo_record_frame_size", size_t{0}, [&] {
        if (!player) return size_t{0};
        // Locking needs a non-const mutex. The cast is well defined because tavo_player_open
        // creates the object non-const.
        auto* mutablePlayer = const_cast<tavo_player*>(player);
        std::lock_guard<std::mutex> lock(mutablePlayer->recordMutex);
        return player->frameBytes;
    });
}

int64_t tavo_record_pull(tavo_player* player, uint8_t* buffer, size_t size) {
    return guarded("tavo_record_pull", int64_t{TAVO_ERR_INTERNAL}, [&]() -> int64_t {
        if (!player || !buffer) return TAVO_ERR_ARGUMENT;
        size_t frameBytes;
        unsigned long long recording;
        {
            std::lock_guard<std::mutex> lock(player->recordMutex);
            frameBytes = player->frameBytes;
            recording = player->recording;
        }
        if (frameBytes == 0) return TAVO_ERR_NO_FRAME;
        // Checked before a frame is taken from the queue, so a buffer that is too small costs no
        // frame.
        if (size < frameBytes) return TAVO_ERR_BUFFER;
        std::shared_ptr<unsigned char> frame;
        long long pts = -1;
        // May wait up to a second, so recordMutex is not held here; otherwise tavo_record_stop
        // would be blocked for that time.
        TavoGetFrameRawData(frame, pts);
        if (!frame) return TAVO_ERR_NO_FRAME;
        {
            // A frame of a recording started or stopped meanwhile may have another size.
            std::lock_guard<std::mutex> lock(player->recordMutex);
            // An unchanged number proves that frameBytes still describes this frame, which the
            // copy below relies on.
            if (player->recording != recording) return TAVO_ERR_NO_FRAME;
        }
        // Needs no lock: the shared pointer keeps the frame alive even if the recording stops now.
        std::memcpy(buffer, frame.get(), frameBytes);
        return pts;
    });
}

tavo_status tavo_merge(const tavo_audio_item* items, size_t count, const char* out_path, int32_t total_ms) {
    return guarded("tavo_merge", TAVO_ERR_INTERNAL, [&] {
        // A null items is accepted only with a count of 0.
        if ((!items && count) || !out_path || !*out_path || total_ms < 0) return TAVO_ERR_ARGUMENT;
        std::list<AudioFileMsg> musics, voices, effects;
        for (size_t i = 0; i < count; ++i) {
            const tavo_audio_item& item = items[i];
            if (!item.path) return TAVO_ERR_ARGUMENT;
            // The kind is cast, not mapped, so tavo_audio_item's kinds and AUDIO_TYPE must be
            // numbered alike.
            const auto type = static_cast<AUDIO_TYPE>(item.kind);
            // A kind other than music or voice lands among the effects but keeps its own type
            // value.
            auto& list = item.kind == TAVO_AUDIO_MUSIC ? musics : item.kind == TAVO_AUDIO_VOICE ? voices : effects;
            list.emplace_back(item.path, item.start_ms, item.duration_ms, type);
        }
        const MergeResult result = mergeAudios(musics, voices, effects, out_path, total_ms);
        return result.ok ? TAVO_OK : TAVO_ERR_MERGE;
    });
}

}  // extern "C"
