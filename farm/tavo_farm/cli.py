"""The `tavo-farm` command: submit films, ask for their state, start a worker."""

import argparse
import json
import os
import sys
import time

from . import config


def _submit(args, render_options):
    from . import jobs
    story = os.path.relpath(os.path.realpath(args.story), config.store())
    out = os.path.relpath(os.path.realpath(args.output), config.store())
    from celery.exceptions import TimeoutError as NoAnswer
    try:
        job_id = jobs.submit(story, out, render_options, ranges=args.ranges)
    except NoAnswer:
        sys.stderr.write("tavo-farm: no worker planned the film in time: is a worker running?\n")
        return 1
    except Exception as error:  # the plan's own failure: a rejected story, a refused option
        sys.stderr.write("tavo-farm: %s\n" % error)
        return 1
    print(job_id)
    if not args.wait:
        return 0
    return _wait(job_id)


def _wait(job_id):
    from . import jobs
    terminal = sys.stderr.isatty()
    while True:
        report = jobs.status(job_id)
        line = "%s %5.1f %%" % (report["state"], report["percent"])
        if terminal:
            sys.stderr.write("\r\x1b[K" + line)
        if report["state"] in ("SUCCESS", "FAILURE"):
            if terminal:
                sys.stderr.write("\n")
            if report["state"] == "FAILURE":
                sys.stderr.write("tavo-farm: job %s failed: %s\n" % (job_id, report.get("error", "")))
                return 1
            sys.stderr.write("tavo-farm: wrote %s\n" % report["out"])
            return 0
        time.sleep(0.5)


def _status(args):
    from . import jobs
    try:
        report = jobs.status(args.job)
    except KeyError as error:
        sys.stderr.write("tavo-farm: %s\n" % error.args[0])
        return 1
    if args.json:
        print(json.dumps(report, indent=2))
        return 0
    print("%s: %s %.1f %%" % (report["job"], report["state"], report["percent"]))
    for part in report["parts"]:
        print("  %-20s %-8s %5.1f %%%s" % (part["name"], part["state"], part["percent"],
                                          ("  " + part["error"]) if "error" in part else ""))
    if "error" in report:
        print("error: " + report["error"])
    return 0


def _worker(args):
    # One render at a time, nothing prefetched: a render already uses every core it is given.
    command = [sys.executable, "-m", "celery", "-A", "tavo_farm.app", "worker", "--concurrency", "1",
               "--prefetch-multiplier", "1", "-O", "fair", "--loglevel", args.loglevel, "--hostname",
               args.name or "tavo@%h"]
    # The worker imports this package by name, wherever it was found.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = [package_root] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    os.environ["PYTHONPATH"] = os.pathsep.join(paths)
    os.execvp(command[0], command)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="tavo-farm", description="Render Tavo films on Celery workers.")
    commands = parser.add_subparsers(dest="command", required=True)
    submit = commands.add_parser("submit", help="queue a story's film; prints the job id",
                                 description="Queue a story's film. Options after the known ones are "
                                             "tavo render options (--size, --fps, --crf, --preset, ...).")
    submit.add_argument("story")
    submit.add_argument("-o", "--output", required=True)
    submit.add_argument("--ranges", type=int, default=1, help="split the film into N frame ranges")
    submit.add_argument("--wait", action="store_true", help="wait for the film, with its progress")
    status = commands.add_parser("status", help="a job's state, percent and ranges")
    status.add_argument("job")
    status.add_argument("--json", action="store_true")
    worker = commands.add_parser("worker", help="start a worker (one render at a time)")
    worker.add_argument("--name", help="the worker's node name (tavo@HOST)")
    worker.add_argument("--loglevel", default="INFO")
    args, rest = parser.parse_known_args(argv)
    if args.command == "submit":
        if args.ranges < 1:
            parser.error("--ranges takes a whole number from 1")
        return _submit(args, rest)
    if rest:
        parser.error("unrecognized arguments: " + " ".join(rest))
    return _status(args) if args.command == "status" else _worker(args)


if __name__ == "__main__":
    sys.exit(main())
