"""The farm end to end: a real Redis, two real workers, the real `tavo` program."""

import hashlib
import json
import os
import signal
import subprocess
import time

import pytest

from stories import make_story

SIZE = ["--size", "320x180", "--preset", "ultrafast"]


def _jobs():
    from tavo_farm import jobs
    return jobs


def _wait(job_id, timeout_s=240, on_progress=None):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        report = _jobs().status(job_id)
        if on_progress:
            on_progress(report)
        if report["state"] in ("SUCCESS", "FAILURE"):
            return report
        time.sleep(0.3)
    raise AssertionError("job %s did not end: %s" % (job_id, _jobs().status(job_id)))


def _digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def _probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                          "stream=codec_type,nb_read_packets,duration:format=duration", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def _video(path):
    return next(s for s in _probe(path)["streams"] if s["codec_type"] == "video")


def _audio_bytes(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "data", "-"],
                          check=True, capture_output=True).stdout


def _frame(path, index):
    """Decoded frame INDEX of a film as RGB bytes."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", r"select=eq(n\,%d)" % index, "-vsync", "0",
                           "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"],
                          check=True, capture_output=True).stdout


def _png(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-pix_fmt", "rgb24", "-f", "rawvideo", "-"],
                          check=True, capture_output=True).stdout


def _mean_difference(a, b):
    assert len(a) == len(b) and a
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def test_three_stories_at_once_each_equal_to_its_single_machine_render(farm):
    stories = [make_story(os.path.join(farm.store, "many", str(i)), 4, tone_hz=300 + 100 * i, label="Story %d" % i)
               for i in range(3)]
    ids = [_jobs().submit(os.path.relpath(s, farm.store), os.path.relpath(s.replace(".json", ".mp4"), farm.store),
                          SIZE) for s in stories]
    for job_id in ids:
        assert _wait(job_id)["state"] == "SUCCESS"
    for story in stories:
        reference = story.replace(".json", "-here.mp4")
        farm.run("render", story, "-o", reference, *SIZE, "--quiet")
        assert _digest(story.replace(".json", ".mp4")) == _digest(reference)


@pytest.fixture(scope="module")
def long_story(farm):
    story = make_story(os.path.join(farm.store, "long"), 60, label="A long story")
    whole = os.path.join(farm.store, "long", "whole.mp4")
    frames = os.path.join(farm.store, "long", "frames")
    farm.run("render", story, "-o", whole, "--frames", frames, *SIZE, "--quiet")
    return story, whole, frames


def test_a_long_story_in_four_ranges_joins_to_the_whole_render(farm, long_story):
    story, whole, frames = long_story
    seen = []
    job_id = _jobs().submit(os.path.relpath(story, farm.store), "long/joined.mp4", SIZE, ranges=4)
    report = _wait(job_id, on_progress=lambda r: seen.append(r))
    assert report["state"] == "SUCCESS", report
    assert [p["name"] for p in report["parts"]][-2:] == ["sound", "join"]
    assert any(0 < r["percent"] < 100 for r in seen)
    joined = os.path.join(farm.store, "long", "joined.mp4")
    assert _video(joined)["nb_read_packets"] == _video(whole)["nb_read_packets"]
    assert float(_probe(joined)["format"]["duration"]) == pytest.approx(float(_probe(whole)["format"]["duration"]),
                                                                     abs=0.001)
    assert _audio_bytes(joined) == _audio_bytes(whole)
    # The last frame of one range and the first of the next are the pictures the whole render drew there.
    bounds = [int(p["name"].split()[1].split("-")[0]) for p in report["parts"][:4]][1:]
    for first in bounds:
        for index in (first - 1, first):
            drawn = _png(os.path.join(frames, "%06d.png" % index))
            neighbour = _png(os.path.join(frames, "%06d.png" % (index + 1)))
            decoded = _frame(joined, index)
            assert _mean_difference(decoded, drawn) < _mean_difference(decoded, neighbour), index
    assert not [n for n in os.listdir(os.path.join(farm.store, "long")) if n.startswith(".tavo-farm-")]


def _tavo_rendering(*needles):
    """Pid and parent pid of a running tavo render whose command line holds every one of NEEDLES
    (other farms may be rendering on the same machine)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        line = b" ".join(args)
        if len(args) > 2 and args[1] == b"render" and all(n.encode() in line for n in needles):
            return int(pid), parent
    return None


@pytest.mark.parametrize("victim", ["pool process", "whole worker"])
def test_a_job_whose_worker_is_killed_finishes_on_the_other(farm, long_story, victim):
    story, _, _ = long_story
    out = "long/killed-%s.mp4" % victim.replace(" ", "-")
    job_id = _jobs().submit(os.path.relpath(story, farm.store), out, SIZE, ranges=2)
    deadline = time.monotonic() + 60
    found = None
    while found is None and time.monotonic() < deadline:
        found = _tavo_rendering("--frame-range", farm.store)
        time.sleep(0.05)
    assert found, "no range render started"
    _, pool_process = found
    if victim == "pool process":
        os.kill(pool_process, signal.SIGKILL)
    else:
        worker = next(name for name, w in farm.workers.items() if os.getpgid(pool_process) == w.pid)
        farm.kill_worker(worker)
    try:
        report = _wait(job_id, timeout_s=300)
        assert report["state"] == "SUCCESS", report
        reference = os.path.join(farm.store, "long", "two-ranges.mp4")
        if not os.path.exists(reference):
            again = _jobs().submit(os.path.relpath(story, farm.store), "long/two-ranges.mp4", SIZE, ranges=2)
            assert _wait(again)["state"] == "SUCCESS"
        assert _digest(os.path.join(farm.store, out)) == _digest(reference)
    finally:
        for name in ("one", "two"):
            if name not in farm.workers:
                farm.start_worker(name)


def test_a_story_with_a_syntax_error_fails_with_the_parsers_message_and_no_retry(farm):
    folder = os.path.join(farm.store, "broken")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "story.json"), "w") as f:
        f.write('{"version": "1.0",\n "sprite": [\n')
    job_id = _jobs().submit("broken/story.json", "broken/film.mp4", SIZE)
    report = _wait(job_id, timeout_s=60)
    assert report["state"] == "FAILURE"
    assert "line" in report["error"], report
    from tavo_farm.app import app
    meta = app.backend.get_task_meta(job_id)
    assert type(meta["result"]).__name__ == "StoryError" and meta.get("retries", 0) == 0, meta
    assert not os.path.exists(os.path.join(folder, "film.mp4"))


def test_an_option_naming_a_file_is_refused(farm):
    story = make_story(os.path.join(farm.store, "refused"), 6)
    job_id = _jobs().submit(os.path.relpath(story, farm.store), "refused/film.mp4", ["--frames", "/tmp/x"])
    report = _wait(job_id, timeout_s=60)
    assert report["state"] == "FAILURE" and "--frames" in report["error"]
