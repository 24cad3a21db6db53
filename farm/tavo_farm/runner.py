"""Runs the `tavo` program for a task and tells its failures apart.

A failure is either the story's (exit 2 for bad usage, exit 1 for a rejected
document or a list cut short: running it again gives the same answer) or the
machine's (exit 1 for a read or write failure, death by a signal: another worker
may well succeed).
"""

import json
import os
import subprocess
import uuid

from . import config

EXIT_FAILED = 1
EXIT_USAGE = 2

# Run in each child before it starts the program (the workers set it: see tasks.py).
PREEXEC = None

# Render options a job may carry. Options that name files are left out: a job names its
# story and its film, both inside the store, and nothing else on the worker's disk.
VALUE_OPTIONS = {"--size", "--fps", "--crf", "--preset", "--threads", "--audio", "--from", "--to"}
FLAG_OPTIONS = {"--no-title", "--no-tail", "--cfr", "--allow-partial"}


class StoryError(Exception):
    """The story or the job's options are at fault: the job fails without a retry."""


class MachineError(Exception):
    """The worker could not do the job (a read or write failure, a signal): worth a retry."""


def checked_options(options):
    """The job's render options as program arguments, refusing any the farm does not pass on."""
    args = []
    options = list(options or [])
    i = 0
    while i < len(options):
        name = str(options[i])
        if name in FLAG_OPTIONS:
            args.append(name)
            i += 1
        elif name in VALUE_OPTIONS and i + 1 < len(options):
            args += [name, str(options[i + 1])]
            i += 2
        else:
            raise StoryError("render option %r is not one a farm job may pass" % name)
    return args


def in_store(path):
    """The absolute path of a file named by a job, which must lie inside the store."""
    root = config.store()
    resolved = os.path.realpath(os.path.join(root, path))
    if os.path.commonpath([root, resolved]) != root:
        raise StoryError("%s is outside the farm's store %s" % (path, root))
    return resolved


def temporary_beside(path):
    """A private name beside PATH with the same extension (the program reads the format from it)."""
    folder, name = os.path.split(path)
    stem, ext = os.path.splitext(name)
    return os.path.join(folder, ".%s.%s%s" % (stem, uuid.uuid4().hex[:12], ext))


def check_story(story):
    """Runs `tavo check --json`; a rejected story or a list cut short fails the job for good."""
    done = subprocess.run([config.program(), "check", "--json", story], capture_output=True, text=True)
    if done.returncode == EXIT_FAILED or done.returncode == EXIT_USAGE:
        raise StoryError(_message(done.stderr) or "tavo check refused %s" % story)
    if done.returncode != 0:
        raise MachineError("tavo check ended with status %d: %s" % (done.returncode, _message(done.stderr)))
    return json.loads(done.stdout)


def run(args, progress=None):
    """Runs `tavo ARGS` (a render with `--progress json`), calling PROGRESS(dict) for each progress line."""
    command = [config.program()] + list(args) + (["--progress", "json"] if args[0] == "render" else [])
    lines = []
    with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          preexec_fn=PREEXEC) as child:
        for line in child.stderr:
            report = _progress(line)
            if report is None:
                lines.append(line.rstrip("\n"))
                del lines[:-20]
            elif progress:
                progress(report)
        status = child.wait()
    message = _message("\n".join(lines))
    if status == 0:
        return
    if status == EXIT_USAGE:
        raise StoryError(message or "tavo refused the job's options")
    raise MachineError("tavo %s ended with status %d: %s" % (args[0], status, message))


def _progress(line):
    line = line.strip()
    if not line.startswith("{"):
        return None
    try:
        report = json.loads(line)
    except ValueError:
        return None
    return report if isinstance(report, dict) and "frame" in report else None


def _message(text):
    kept = [line for line in text.splitlines() if line.strip()]
    return "\n".join(kept[-5:])
