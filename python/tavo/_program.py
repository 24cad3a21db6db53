"""tavo.render and tavo.check: the tavo program, run as a child process."""

import json
import os
import subprocess

from . import _native
from ._errors import StoryRejected, TavoError


def _option_arguments(options):
    arguments = []
    for name, value in options.items():
        flag = "--" + name.replace("_", "-")
        if value is True:
            arguments.append(flag)
        elif value is False or value is None:
            continue
        else:
            arguments += [flag, str(value)]
    return arguments


def render(story, out, progress=None, program=None, **options):
    """Renders the story file to the film `out` with `tavo render` and returns a summary.

    Options are the program's, with underscores for dashes: size="960x540", fps=30,
    crf=20, from_=..., no_title=True, frames="dir", still=7000 ... (a trailing underscore
    is dropped, so from_ stands for --from). progress(p) is called for each progress
    report, a dict {"frame", "frames", "speed", "seconds_left"}, in this thread.
    Returns {"output", "frames", "progress": the last report}. Raises TavoError with the
    program's message when it fails (StoryRejected for a rejected story).
    """
    named = {key.rstrip("_"): value for key, value in options.items()}
    command = [program or _native.program_path(), "render", os.fspath(story), "-o", os.fspath(out),
               "--progress", "json"] + _option_arguments(named)
    last = None
    messages = []
    with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) as child:
        for line in child.stderr:
            report = None
            if line.startswith("{"):
                try:
                    report = json.loads(line)
                except ValueError:
                    report = None
            if report is None:
                messages.append(line.rstrip("\n"))
                continue
            last = report
            if progress is not None:
                progress(report)
    if child.returncode != 0:
        message = "\n".join(messages) or "tavo render exited with %d" % child.returncode
        kind = StoryRejected if "rejected" in message else TavoError
        raise kind(child.returncode, message)
    return {"output": os.fspath(out), "frames": last["frames"] if last else 0, "progress": last}


def check(story, program=None):
    """What `tavo check --json` finds in the story: a dict (accepted, sound_tracks, items,
    duration, warnings, ...). Raises StoryRejected with the parser's reason when the
    document is rejected."""
    command = [program or _native.program_path(), "check", "--json", os.fspath(story)]
    run = subprocess.run(command, capture_output=True, text=True)
    try:
        result = json.loads(run.stdout)
    except ValueError:
        raise TavoError(run.returncode, run.stderr.strip() or "tavo check printed no result") from None
    if not result.get("accepted", False):
        raise StoryRejected(run.returncode, result.get("rejection") or run.stderr.strip())
    return result
