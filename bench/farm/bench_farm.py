#!/usr/bin/python3
"""The render farm's speed-up: one 10-minute story (960 x 540, veryfast) rendered whole by
one worker on 2 cores, against N workers of 2 cores each with --ranges N; and what a
late frame range costs against an early one.

    /usr/bin/python3 bench/farm/bench_farm.py [--program build/tavo] [--minutes 10] [--workers 4]

Each worker is pinned to its own two cores (taskset); with fewer cores than 2 x N, the
run uses cores / 2 workers and says so. Prints wall times and speed-ups.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FARM = os.path.join(ROOT, "farm")
sys.path.insert(0, FARM)
sys.path.insert(0, os.path.join(FARM, "tests"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "tavo"))
    parser.add_argument("--minutes", type=int, default=10)
    parser.add_argument("--workers", type=int, default=4)
    args = parser.parse_args()
    cores = sorted(os.sched_getaffinity(0))
    workers = min(args.workers, len(cores) // 2)
    if workers < args.workers:
        print("only %d cores: %d workers of 2 cores" % (len(cores), workers))

    base = tempfile.mkdtemp(prefix="tavo-farm-bench-")
    store = os.path.join(base, "store")
    os.makedirs(store)
    port = free_port()
    os.environ.update({"TAVO_FARM_BROKER": "redis://127.0.0.1:%d/0" % port, "TAVO_FARM_STORE": store,
                       "TAVO_PROGRAM": os.path.realpath(args.program), "TAVO_FARM_TIME_LIMIT": "7200"})
    from stories import make_story
    from tavo_farm import jobs

    redis = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", ""],
                             stdout=subprocess.DEVNULL)
    started = []
    try:
        story = make_story(os.path.join(store, "film"), args.minutes * 60, clip_size="960x540")
        relative = os.path.relpath(story, store)
        options = ["--preset", "veryfast"]

        def start_workers(count):
            for index in range(count):
                pinned = "%d,%d" % (cores[2 * index], cores[2 * index + 1])
                started.append(subprocess.Popen(
                    ["taskset", "-c", pinned, sys.executable, "-m", "celery", "-A", "tavo_farm.app", "worker",
                     "-c", "1", "--prefetch-multiplier", "1", "-O", "fair", "--loglevel", "WARNING",
                     "--hostname", "bench%d@%%h" % index],
                    env=dict(os.environ, PYTHONPATH=FARM), start_new_session=True,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(3)

        def stop_workers():
            while started:
                worker = started.pop()
                os.killpg(worker.pid, signal.SIGTERM)
                worker.wait()

        def timed(out, ranges):
            begun = time.monotonic()
            job = jobs.submit(relative, out, options, ranges=ranges)
            while True:
                report = jobs.status(job)
                if report["state"] in ("SUCCESS", "FAILURE"):
                    break
                time.sleep(0.5)
            if report["state"] != "SUCCESS":
                raise SystemExit("job failed: %s" % report.get("error"))
            return time.monotonic() - begun

        start_workers(1)
        whole = timed("film/whole.mp4", 1)
        stop_workers()
        start_workers(workers)
        split = timed("film/ranges.mp4", workers)
        stop_workers()
        print("%d-minute story, 960 x 540 veryfast" % args.minutes)
        print("  1 worker on 2 cores, whole film:      %7.1f s" % whole)
        print("  %d workers on 2 cores each, %d ranges: %7.1f s  speed-up %.2f x" % (workers, workers, split,
                                                                                  whole / split))

        frames = args.minutes * 60 * 30
        span = frames // workers
        for name, first in (("early", 0), ("late", frames - span)):
            begun = time.monotonic()
            subprocess.run(["taskset", "-c", "%d,%d" % (cores[0], cores[1]), args.program, "render", story,
                            "--frame-range", "%d:%d" % (first, first + span), "-o",
                            os.path.join(store, "film", "%s.mp4" % name), "--quiet"] + options, check=True)
            print("  %s range (frames %d-%d) on 2 cores:  %7.1f s" % (name, first, first + span - 1,
                                                                     time.monotonic() - begun))
    finally:
        for worker in started:
            os.killpg(worker.pid, signal.SIGKILL)
        redis.terminate()
        redis.wait()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
