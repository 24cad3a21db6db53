"""Tavo from Python: play a story document, record its frames, render films.

    import tavo

    with tavo.Player(width=960, height=540) as player:
        player.set_story("examples/rabbit/scenario.json")
        with player.record(480, 270) as recorder:
            player.play()
            frame = recorder.pull()          # a tavo.Frame: .pts (ms) and .data (bytes)

    tavo.render("examples/rabbit/scenario.json", "film.mp4", size="960x540",
                progress=lambda p: print(p["frame"], "/", p["frames"]))

The Player and Recorder are ctypes bindings of the C interface (tavo/tavo.h) in
libtavo; render and check run the tavo program. There is one player per process.
"""

import ctypes
import enum
import json
import os
import threading

from . import _native
from ._program import check, render  # noqa: F401  (part of the module's interface)
from ._errors import StoryRejected, TavoError  # noqa: F401

__all__ = [
    "Format", "Frame", "LogLevel", "Player", "Recorder", "State", "StoryRejected", "TavoError",
    "check", "merge", "render", "set_log", "version",
]


class State(enum.IntEnum):
    """Player states (tavo_state)."""
    IDLE = 0
    INITED = 1
    PLAY = 2
    PAUSE = 3
    RESUME = 4
    SEEK = 5
    STOP = 6
    FINISH = 7


class Format(enum.IntEnum):
    """Layouts of recorded frames, both YUV 4:2:0 of width x height x 3 / 2 bytes."""
    I420 = 19  # Y plane, U plane, V plane
    NV12 = 21  # Y plane, one plane of interleaved chroma pairs


class LogLevel(enum.IntEnum):
    ERROR = 0
    WARNING = 1
    INFO = 2
    DEBUG = 3


_NO_FRAME = -7


def version():
    """The library's version text, "1.1.2"."""
    return _native.lib().tavo_version().decode()


def _check(status, what):
    if status != 0:
        raise TavoError(status, what)


_log_callback = None  # the ctypes function the library holds; kept alive here


def set_log(level=LogLevel.WARNING, sink=None):
    """Sends the library's log lines up to `level` to sink(level, line); None removes it.

    The sink is called on the library's threads (any of them, several at once), so it
    must be quick and thread-safe. Without a sink the library writes no log.
    """
    global _log_callback
    if sink is None:
        _check(_native.lib().tavo_set_log(int(level), _native.LOG_FN(), None), "tavo_set_log")
        _log_callback = None
        return

    def forward(_user, line_level, line):
        sink(LogLevel(line_level), line.decode(errors="replace"))

    callback = _native.LOG_FN(forward)
    _check(_native.lib().tavo_set_log(int(level), callback, None), "tavo_set_log")
    _log_callback = callback


def merge(items, out_path, total_ms):
    """Mixes sound files into headerless 16-bit mono 44 100 Hz PCM lasting total_ms.

    items: (path, start_ms, duration_ms, kind) tuples, kind "music", "voice" or "effect",
    each a 44 100 Hz mono 16-bit WAV. Blocks until out_path is written; the voice files
    mixed in are deleted once the track is complete.
    """
    kinds = {"music": 0, "voice": 1, "effect": 2}
    array = (_native.AudioItem * len(items))()
    keep = []
    for slot, (path, start, duration, kind) in zip(array, items):
        encoded = os.fsencode(path)
        keep.append(encoded)
        slot.path, slot.start_ms, slot.duration_ms, slot.kind = encoded, int(start), int(duration), kinds[kind]
    _check(_native.lib().tavo_merge(array, len(items), os.fsencode(out_path), int(total_ms)), "tavo_merge")


class Frame:
    """One recorded frame: pts (play time in ms), the YUV bytes, and its size and format."""

    __slots__ = ("pts", "data", "width", "height", "format")

    def __init__(self, pts, data, width, height, format):
        self.pts, self.data, self.width, self.height, self.format = pts, data, width, height, format

    def array(self):
        """The frame as a NumPy uint8 array of height x 3 / 2 rows and width columns."""
        import numpy
        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(self.height * 3 // 2, self.width)

    def planes(self):
        """NumPy views of the planes: (Y, U, V) for I420, (Y, UV pairs) for NV12."""
        rows = self.array()
        y = rows[: self.height]
        chroma = rows[self.height:].reshape(-1)
        if self.format == Format.NV12:
            return y, chroma.reshape(self.height // 2, self.width // 2, 2)
        quarter = (self.width // 2) * (self.height // 2)
        return (y, chroma[:quarter].reshape(self.height // 2, self.width // 2),
                chroma[quarter:].reshape(self.height // 2, self.width // 2))


class Recorder:
    """Frames of what the player shows, while it plays (about 15 a second of play time)."""

    def __init__(self, player, width, height, format):
        self._player = player
        self.width, self.height, self.format = width, height, Format(format)
        _check(_native.lib().tavo_record_start(player._handle, width, height, int(format)), "tavo_record_start")
        self.frame_size = _native.lib().tavo_record_frame_size(player._handle)
        self._buffer = ctypes.create_string_buffer(self.frame_size)

    def pull(self):
        """The next frame (waits at most 1 s), or None when none came."""
        pts = _native.lib().tavo_record_pull(self._player._handle, self._buffer, self.frame_size)
        if pts == _NO_FRAME:
            return None
        _check(pts if pts < 0 else 0, "tavo_record_pull")
        return Frame(pts, self._buffer.raw, self.width, self.height, self.format)

    def pull_array(self):
        """The next frame as a NumPy array (see Frame.array), or None."""
        frame = self.pull()
        return None if frame is None else frame.array()

    def stop(self):
        if self._player._handle:
            _native.lib().tavo_record_stop(self._player._handle)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Player:
    """The process's one player, on the library's headless engine.

    Callbacks (any may be None) run on the library's threads, so keep them short and
    do not close the player from one: on_state(State) on the thread whose call changed
    the state, or the core thread when the film finishes; on_play_time(ms) on the GL
    thread, nine of every ten frames while playing; on_screenshot(path) on the GL
    thread; on_finish() on the core thread when the film has played to its end.
    An exception a callback raises is printed by ctypes and does not reach the library.
    """

    def __init__(self, width=960, height=540, screenshot_dir=None, no_title=False, no_tail=False,
                 on_state=None, on_play_time=None, on_screenshot=None, on_finish=None):
        lib = _native.lib()
        self._screenshot_dir = os.fsencode(screenshot_dir) if screenshot_dir else None
        options = _native.Options(width, height, self._screenshot_dir, int(no_title), int(no_tail))
        self._handle = lib.tavo_player_open(ctypes.byref(options))
        if not self._handle:
            raise TavoError(-5, "tavo_player_open: the player is open already or the engine could not start")
        self._lock = threading.Lock()
        self.set_callbacks(on_state, on_play_time, on_screenshot, on_finish)

    def set_callbacks(self, on_state=None, on_play_time=None, on_screenshot=None, on_finish=None):
        """Replaces every callback (None leaves that one out)."""
        callbacks = _native.Callbacks(
            _native.STATE_FN(lambda _u, s: on_state(State(s))) if on_state else _native.STATE_FN(),
            _native.PLAY_TIME_FN(lambda _u, ms: on_play_time(ms)) if on_play_time else _native.PLAY_TIME_FN(),
            _native.SCREENSHOT_FN(lambda _u, p: on_screenshot(p.decode(errors="replace")))
            if on_screenshot else _native.SCREENSHOT_FN(),
            _native.FINISH_FN(lambda _u: on_finish()) if on_finish else _native.FINISH_FN(),
        )
        _check(_native.lib().tavo_set_callbacks(self._handle, ctypes.byref(callbacks), None), "tavo_set_callbacks")
        self._callbacks = callbacks  # the library calls these: they live as long as the player

    def close(self):
        """Stops playing and recording and closes the player (no callback runs afterwards)."""
        if self._handle:
            _native.lib().tavo_player_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        self.close()

    def set_story(self, story):
        """Sets the story: a dict, JSON text, or a path to a document (media found beside it).

        Waits for the player to read it (at most 10 s). Raises StoryRejected with the
        parser's reason ("line 3, column 5: ...") when it is not accepted.
        """
        lib = _native.lib()
        if isinstance(story, dict):
            status = lib.tavo_set_story_json(self._handle, json.dumps(story).encode())
        elif isinstance(story, str) and story.lstrip().startswith("{"):
            status = lib.tavo_set_story_json(self._handle, story.encode())
        else:
            status = lib.tavo_set_story_file(self._handle, os.fsencode(story))
        if status != 0:
            reason = lib.tavo_story_error(self._handle).decode(errors="replace")
            raise StoryRejected(status, reason)

    def play(self, camera_background=False):
        _check(_native.lib().tavo_play(self._handle, int(camera_background)), "play")

    def pause(self):
        _check(_native.lib().tavo_pause(self._handle), "pause")

    def resume(self):
        _check(_native.lib().tavo_resume(self._handle), "resume")

    def stop(self):
        _check(_native.lib().tavo_stop(self._handle), "stop")

    def seek(self, ms):
        """Moves to ms and pauses there (resume goes on)."""
        _check(_native.lib().tavo_seek(self._handle, int(ms)), "seek")

    def seek_to_item(self, item_id):
        _check(_native.lib().tavo_seek_to_item(self._handle, int(item_id)), "seek_to_item")

    @property
    def state(self):
        return State(_native.lib().tavo_get_state(self._handle))

    @property
    def duration(self):
        """The film's length in ms (0 until a story is accepted)."""
        return _native.lib().tavo_duration(self._handle)

    @property
    def play_time(self):
        return _native.lib().tavo_play_time(self._handle)

    def record(self, width, height, format=Format.I420):
        """Starts recording frames of width x height (even); returns the Recorder."""
        return Recorder(self, width, height, format)
