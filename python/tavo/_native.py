"""ctypes declarations of the C interface (tavo/tavo.h) and where libtavo is found."""

import ctypes
import ctypes.util
import os

try:
    from . import _config  # written by the build and by the install: LIBRARY, PROGRAM
except ImportError:  # pragma: no cover - a copy of the sources without either
    _config = None


def _configured(variable, name):
    """$variable when set, else the path the build or the install wrote down when it exists."""
    path = os.environ.get(variable)
    if path:
        return path
    configured = getattr(_config, name, None)
    return configured if configured and os.path.exists(configured) else None


def library_path():
    """libtavo's path: $TAVO_LIBRARY, else the one this module was built or installed with."""
    return _configured("TAVO_LIBRARY", "LIBRARY") or ctypes.util.find_library("tavo") or "libtavo.so.1"


def program_path():
    """The tavo program: $TAVO_PROGRAM, else the one installed beside the library, else "tavo"."""
    return _configured("TAVO_PROGRAM", "PROGRAM") or "tavo"


class Options(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("screenshot_dir", ctypes.c_char_p),
        ("no_title", ctypes.c_int),
        ("no_tail", ctypes.c_int),
    ]


STATE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int)
PLAY_TIME_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int64)
SCREENSHOT_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)
FINISH_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
LOG_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p)


class Callbacks(ctypes.Structure):
    _fields_ = [
        ("on_state", STATE_FN),
        ("on_play_time", PLAY_TIME_FN),
        ("on_screenshot", SCREENSHOT_FN),
        ("on_finish", FINISH_FN),
    ]


class AudioItem(ctypes.Structure):
    _fields_ = [
        ("path", ctypes.c_char_p),
        ("start_ms", ctypes.c_int32),
        ("duration_ms", ctypes.c_int32),
        ("kind", ctypes.c_int),
    ]


_lib = None


def lib():
    """The loaded library with its functions declared (loaded on first use)."""
    global _lib
    if _lib is not None:
        return _lib
    # CDLL releases the GIL during each call, so the library's threads can run callbacks meanwhile.
    loaded = ctypes.CDLL(library_path())
    p = ctypes.c_void_p
    declarations = {
        "tavo_version": (ctypes.c_char_p, []),
        "tavo_set_log": (ctypes.c_int, [ctypes.c_int, LOG_FN, p]),
        "tavo_player_open": (p, [ctypes.POINTER(Options)]),
        "tavo_player_close": (None, [p]),
        "tavo_set_callbacks": (ctypes.c_int, [p, ctypes.POINTER(Callbacks), p]),
        "tavo_set_story_file": (ctypes.c_int, [p, ctypes.c_char_p]),
        "tavo_set_story_json": (ctypes.c_int, [p, ctypes.c_char_p]),
        "tavo_story_error": (ctypes.c_char_p, [p]),
        "tavo_play": (ctypes.c_int, [p, ctypes.c_int]),
        "tavo_pause": (ctypes.c_int, [p]),
        "tavo_resume": (ctypes.c_int, [p]),
        "tavo_stop": (ctypes.c_int, [p]),
        "tavo_seek": (ctypes.c_int, [p, ctypes.c_int64]),
        "tavo_seek_to_item": (ctypes.c_int, [p, ctypes.c_int]),
        "tavo_get_state": (ctypes.c_int, [p]),
        "tavo_duration": (ctypes.c_int64, [p]),
        "tavo_play_time": (ctypes.c_int64, [p]),
        "tavo_record_start": (ctypes.c_int, [p, ctypes.c_int, ctypes.c_int, ctypes.c_int]),
        "tavo_record_stop": (ctypes.c_int, [p]),
        "tavo_record_frame_size": (ctypes.c_size_t, [p]),
        "tavo_record_pull": (ctypes.c_int64, [p, ctypes.c_void_p, ctypes.c_size_t]),
        "tavo_merge": (ctypes.c_int, [ctypes.POINTER(AudioItem), ctypes.c_size_t, ctypes.c_char_p, ctypes.c_int32]),
    }
    for name, (result, arguments) in declarations.items():
        function = getattr(loaded, name)
        function.restype = result
        function.argtypes = arguments
    _lib = loaded
    return _lib
