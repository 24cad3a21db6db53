"""Splitting a film into ranges and confining a job's files to the store (no Redis needed)."""

import os

import pytest

from tavo_farm import jobs, runner


@pytest.mark.parametrize("frames, ranges", [(1800, 4), (481, 4), (7, 3), (3, 8), (100, 1)])
def test_ranges_partition_the_film(frames, ranges):
    parts = jobs.split(frames, ranges)
    assert parts[0][0] == 0 and parts[-1][1] == frames
    assert all(a[1] == b[0] for a, b in zip(parts, parts[1:]))
    assert all(end > first for first, end in parts)
    assert max(e - f for f, e in parts) - min(e - f for f, e in parts) <= 1


def test_paths_outside_the_store_are_refused(tmp_path, monkeypatch):
    monkeypatch.setenv("TAVO_FARM_STORE", str(tmp_path))
    assert runner.in_store("a/story.json") == os.path.join(str(tmp_path), "a", "story.json")
    for escape in ("../x.mp4", "/etc/passwd", "a/../../x"):
        with pytest.raises(runner.StoryError):
            runner.in_store(escape)


def test_only_render_options_without_files_pass():
    assert runner.checked_options(["--size", "320x180", "--no-title"]) == ["--size", "320x180", "--no-title"]
    for refused in (["--frames", "d"], ["--yuv", "x"], ["-o", "x"], ["--size"]):
        with pytest.raises(runner.StoryError):
            runner.checked_options(refused)


def test_a_temporary_name_keeps_the_extension():
    name = runner.temporary_beside("/store/a/film.mp4")
    assert name.startswith("/store/a/.film.") and name.endswith(".mp4")
