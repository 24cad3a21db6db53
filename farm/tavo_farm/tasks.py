"""The farm's tasks. Each runs the `tavo` program on files inside the store and writes its
output under a temporary name, renamed into place only when complete, so a task run
twice (a retry, a redelivery after a lost worker) gives the same bytes and nobody ever
sees half a file."""

import ctypes
import os
import shutil
import signal

from celery.utils.log import get_task_logger

from . import runner
from .app import app
from .runner import MachineError, StoryError

log = get_task_logger(__name__)
MAX_RETRIES = 2


def _die_with_parent():
    # A pool process killed mid-task must not leave its render running unseen.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


runner.PREEXEC = _die_with_parent


def _reporter(task, extra=None):
    def report(progress):
        frames = max(int(progress.get("frames") or 0), 1)
        meta = {"frame": progress.get("frame"), "frames": frames,
                "percent": round(100.0 * float(progress.get("frame") or 0) / frames, 1)}
        meta.update(extra or {})
        task.update_state(state="PROGRESS", meta=meta)
    return report


def _produce(task, out, args_for):
    """Runs tavo with ARGS_FOR(temporary path) and puts the result at OUT in the store."""
    target = runner.in_store(out)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    temporary = runner.temporary_beside(target)
    try:
        runner.run(args_for(temporary), progress=_reporter(task))
        os.replace(temporary, target)
    except MachineError as error:
        _remove(temporary)
        log.warning("%s: %s (try %d of %d)", task.name, error, task.request.retries + 1, MAX_RETRIES + 1)
        raise task.retry(exc=error, countdown=1, max_retries=MAX_RETRIES)
    except BaseException:
        _remove(temporary)
        raise
    return out


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def _story(task, story):
    path = runner.in_store(story)
    try:
        return path, runner.check_story(path)
    except MachineError as error:
        raise task.retry(exc=error, countdown=1, max_retries=MAX_RETRIES)


@app.task(bind=True, name="tavo_farm.plan")
def plan(self, story, options=None):
    """The film's length in frames at the job's rate, for splitting it into ranges."""
    _, outline = _story(self, story)
    args = runner.checked_options(options)
    fps = int(args[args.index("--fps") + 1]) if "--fps" in args else 30
    duration_ms = int(outline["duration"])
    return {"duration_ms": duration_ms, "fps": fps, "frames": -(-duration_ms * fps // 1000)}


def _render(task, story, out, options, outputs):
    """Checks the job's options and story, then renders with OUTPUTS(temporary path) as its outputs."""
    extra = runner.checked_options(options)
    path, _ = _story(task, story)
    return _produce(task, out, lambda temporary: ["render", path] + outputs(temporary) + extra)


@app.task(bind=True, name="tavo_farm.render_film")
def render_film(self, story, out, options=None):
    """A whole film, as `tavo render` makes it on one machine."""
    return _render(self, story, out, options, lambda temporary: ["-o", temporary])


@app.task(bind=True, name="tavo_farm.render_range")
def render_range(self, story, out, first, end, options=None):
    """Frames FIRST to END-1 of a film, H.264 only, starting with a key frame."""
    return _render(self, story, out, options,
                   lambda temporary: ["--frame-range", "%d:%d" % (first, end), "-o", temporary])


@app.task(bind=True, name="tavo_farm.render_sound")
def render_sound(self, story, out, options=None):
    """The film's sound alone, the same track and AAC settings as a whole render's."""
    return _render(self, story, out, options, lambda temporary: ["--sound-only", temporary])


@app.task(bind=True, name="tavo_farm.join")
def join(self, parts, out, work_folder=None):
    """Joins the range films (in order) with the sound into the film; PARTS ends with the sound."""
    ranges, sound = parts[:-1], parts[-1]
    inputs = [runner.in_store(p) for p in ranges]
    sound_path = runner.in_store(sound)
    result = _produce(self, out, lambda temporary: ["join"] + inputs + ["--sound", sound_path, "-o", temporary])
    if work_folder:
        shutil.rmtree(runner.in_store(work_folder), ignore_errors=True)
    return result
