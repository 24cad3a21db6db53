/*
 * Tavo's C interface: play a story document on the library's headless engine, record
 * what it shows, merge the film's sound, and receive the player's reports and the log.
 *
 * C99 and C++. There is one player per process; a tavo_player is a handle on it.
 * Every function returns at once unless its comment gives a bound, catches every
 * failure inside the library and reports it as a tavo_status (never by aborting).
 * Times are milliseconds on the play clock (0 = start of the film) as int64_t.
 */
#ifndef TAVO_TAVO_H
#define TAVO_TAVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TAVO_C_API __attribute__((visibility("default")))
#else
#define TAVO_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. TAVO_OK is 0; every failure is negative. */
typedef enum tavo_status {
    TAVO_OK = 0,
    TAVO_ERR_ARGUMENT = -1,  /* a null pointer, a size or format out of range */
    TAVO_ERR_STATE = -2,     /* the player refused the command in its current state */
    TAVO_ERR_REJECTED = -3,  /* the story was not accepted: see tavo_story_error */
    TAVO_ERR_TIMEOUT = -4,   /* no answer within the bound the function documents */
    TAVO_ERR_BUSY = -5,      /* the player is open already */
    TAVO_ERR_ENGINE = -6,    /* the engine could not start (see the log) */
    TAVO_ERR_NO_FRAME = -7,  /* no recorded frame came within 1 s, or not recording */
    TAVO_ERR_BUFFER = -8,    /* the caller's buffer is smaller than a frame */
    TAVO_ERR_INTERNAL = -9,  /* an unexpected failure inside the library (logged as ERROR) */
    TAVO_ERR_MERGE = -10     /* the merge failed (the log names the cause; every input is kept) */
} tavo_status;

/* Player states, as the Java host's StagekitPlayerController numbers them. */
typedef enum tavo_state {
    TAVO_STATE_IDLE = 0,
    TAVO_STATE_INITED = 1, /* a story is set, not yet played */
    TAVO_STATE_PLAY = 2,
    TAVO_STATE_PAUSE = 3,
    TAVO_STATE_RESUME = 4,
    TAVO_STATE_SEEK = 5,
    TAVO_STATE_STOP = 6,
    TAVO_STATE_FINISH = 7  /* the film reached its end */
} tavo_state;

/* Recorded frame layouts (Android's media-codec numbers): both YUV 4:2:0, width x height x 3 / 2 bytes. */
typedef enum tavo_format {
    TAVO_FORMAT_I420 = 19, /* Y plane, then U plane, then V plane */
    TAVO_FORMAT_NV12 = 21, /* Y plane, then one plane of interleaved chroma pairs */
    TAVO_FORMAT_INT_ = 0x7FFFFFFF /* every int is a value: other numbers are refused, not undefined */
} tavo_format;

typedef enum tavo_log_level {
    TAVO_LOG_ERROR = 0,
    TAVO_LOG_WARNING = 1,
    TAVO_LOG_INFO = 2,
    TAVO_LOG_DEBUG = 3,
    TAVO_LOG_INT_ = 0x7FFFFFFF
} tavo_log_level;

/* Kinds of sound in a merge. */
typedef enum tavo_audio_kind {
    TAVO_AUDIO_MUSIC = 0,
    TAVO_AUDIO_VOICE = 1,
    TAVO_AUDIO_EFFECT = 2, /* and any other value */
    TAVO_AUDIO_INT_ = 0x7FFFFFFF
} tavo_audio_kind;

typedef struct tavo_player tavo_player;

typedef struct tavo_options {
    int width;                  /* the engine's surface in pixels; 0 means 960 */
    int height;                 /* 0 means 540 */
    const char* screenshot_dir; /* where item screenshots go (made when missing, emptied of .png
                                   files by each story); NULL or "" for none */
    int no_title;               /* non-zero: leave out the title card the player adds */
    int no_tail;                /* non-zero: leave out the closing credits */
} tavo_options;

/*
 * The player's reports. Each member may be NULL. They are called on the library's
 * threads, so they must return quickly and may not close the player:
 *   on_state      the thread whose tavo_* call changed the state, or the core thread
 *                 ("TavoCore") when the film finishes (state TAVO_STATE_FINISH);
 *   on_play_time  the GL thread ("tavo-gl"), on nine of every ten frames while playing;
 *   on_screenshot the GL thread, with the path of each screenshot written;
 *   on_finish     the core thread, right after on_state(TAVO_STATE_FINISH).
 */
typedef struct tavo_callbacks {
    void (*on_state)(void* user, tavo_state state);
    void (*on_play_time)(void* user, int64_t ms);
    void (*on_screenshot)(void* user, const char* path);
    void (*on_finish)(void* user);
} tavo_callbacks;

/* One sound file of a merge: a 44 100 Hz mono 16-bit WAV. */
typedef struct tavo_audio_item {
    const char* path;
    int32_t start_ms;    /* where it starts in the film */
    int32_t duration_ms; /* effects: how long they play; music and voices: their length */
    tavo_audio_kind kind;
} tavo_audio_item;

/* "1.1.2". */
TAVO_C_API const char* tavo_version(void);

/*
 * Sends the library's log lines up to `level` to fn(user, line's level, text without
 * its newline); NULL fn removes the sink. Also sets the library's log level. The sink
 * is called on the thread that logs (any library thread, several at once); once this
 * returns, a removed sink is not called any more. Without a sink, TavoSetLogLevel or
 * the TAVO_LOG environment variable the library writes no log on standard error (a log
 * file set with TavoSetLogFilePath is still written).
 */
typedef void (*tavo_log_fn)(void* user, tavo_log_level level, const char* line);
TAVO_C_API tavo_status tavo_set_log(tavo_log_level level, tavo_log_fn fn, void* user);

/*
 * Opens the process's player: starts the engine (a headless GL surface and its 30 fps
 * frame loop on the "tavo-gl" thread) unless it runs already. NULL options take every
 * default. Returns NULL when the player is open already or the engine cannot start
 * (the log says why). Takes about as long as the engine's start, well under a second.
 */
TAVO_C_API tavo_player* tavo_player_open(const tavo_options* options);
/*
 * Stops playing and recording, removes the callbacks (waiting for any still running,
 * unless called from one), stops the engine if tavo_player_open started it, and frees
 * the handle. NULL is ignored.
 */
TAVO_C_API void tavo_player_close(tavo_player* player);

/* Replaces the callbacks (copied; NULL removes them). user is handed to each. */
TAVO_C_API tavo_status tavo_set_callbacks(tavo_player* player, const tavo_callbacks* callbacks, void* user);

/*
 * Sets the story, as a file path or as the document's JSON text; relative media names
 * of a file are found beside it. Whatever played stops. The document is read on the
 * core thread; these wait for its answer, at most 10 s. TAVO_OK when accepted (the
 * duration is then known), TAVO_ERR_REJECTED with the parser's reason in
 * tavo_story_error ("line 3, column 5: ...", "cannot read a.json: No such file or
 * directory"), TAVO_ERR_TIMEOUT when the core did not answer in time.
 */
TAVO_C_API tavo_status tavo_set_story_file(tavo_player* player, const char* path);
TAVO_C_API tavo_status tavo_set_story_json(tavo_player* player, const char* json);
/* Why the last story was not accepted; "" when it was. Valid until the next tavo_set_story_*. */
TAVO_C_API const char* tavo_story_error(const tavo_player* player);

/* From TAVO_STATE_INITED, after an accepted story. camera_background non-zero: what no item
   covers stays transparent. */
TAVO_C_API tavo_status tavo_play(tavo_player* player, int camera_background);
TAVO_C_API tavo_status tavo_pause(tavo_player* player);  /* while playing */
TAVO_C_API tavo_status tavo_resume(tavo_player* player); /* while paused */
/* Stops the film; a new story is needed to play again. */
TAVO_C_API tavo_status tavo_stop(tavo_player* player);
/* Both seeks leave the player paused at the new place (tavo_resume goes on); refused
   before the first play and after a stop. */
TAVO_C_API tavo_status tavo_seek(tavo_player* player, int64_t ms);
TAVO_C_API tavo_status tavo_seek_to_item(tavo_player* player, int item_id);

TAVO_C_API tavo_state tavo_get_state(const tavo_player* player);
/* The film's length; 0 until a story is accepted. */
TAVO_C_API int64_t tavo_duration(const tavo_player* player);
/* The play time last drawn. */
TAVO_C_API int64_t tavo_play_time(const tavo_player* player);

/*
 * Records what is played: from now on, while playing, a frame per 54 ms of play time
 * (about 15 a second) is scaled to width x height (positive, even) and converted.
 * A running recording is replaced.
 */
TAVO_C_API tavo_status tavo_record_start(tavo_player* player, int width, int height, tavo_format format);
TAVO_C_API tavo_status tavo_record_stop(tavo_player* player);
/* Bytes of one recorded frame: width x height x 3 / 2; 0 when not recording. */
TAVO_C_API size_t tavo_record_frame_size(const tavo_player* player);
/*
 * Copies the next recorded frame into buffer (size bytes, at least
 * tavo_record_frame_size) and returns its play-time stamp in ms (>= 0). Waits at most
 * 1 s for one. Negative tavo_status when none came (TAVO_ERR_NO_FRAME), the buffer is
 * too small (TAVO_ERR_BUFFER, no frame taken) or nothing records.
 */
TAVO_C_API int64_t tavo_record_pull(tavo_player* player, uint8_t* buffer, size_t size);

/*
 * Mixes the items into out_path: headerless 16-bit mono 44 100 Hz PCM lasting
 * total_ms (music laid out under the film and ducked under voices, voices in start
 * order, effects at their times). Blocks until the file is written. The voice files
 * mixed in are deleted once the track is complete. TAVO_ERR_MERGE when it failed (the
 * log says why): no track is left at out_path and every input is kept. Needs no player.
 */
TAVO_C_API tavo_status tavo_merge(const tavo_audio_item* items, size_t count, const char* out_path,
                                  int32_t total_ms);

#ifdef __cplusplus
}
#endif

#endif /* TAVO_TAVO_H */
