"""The Python module on the built library and program: play, record, reject, render."""

import json
import os
import shutil
import subprocess
import threading
import time
import zlib
import struct

import pytest

import tavo

EXAMPLE = os.environ.get("TAVO_EXAMPLE")


@pytest.fixture(scope="session")
def example(tmp_path_factory):
    """The example story with its media, in a folder of its own."""
    folder = tmp_path_factory.mktemp("rabbit")
    for name in ("scenario.json", "make-media.sh"):
        shutil.copy(os.path.join(EXAMPLE, name), folder)
    # The media tools run without the sanitizer runtime a sanitized build preloads into this process.
    tools_env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    subprocess.run(["bash", str(folder / "make-media.sh")], check=True, capture_output=True, env=tools_env)
    return str(folder / "scenario.json")


def solid_png(path, width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height))
                  + chunk(b"IEND", b""))


def picture_story(picture):
    return {"version": "1", "design_width": 960, "design_height": 540, "audio": [], "sprite": [
        {"type": 2, "id": 20, "start_time": 0, "duration": 5000, "source": picture,
         "private": {"locate": {"pos_x": 0, "pos_y": 0}, "layer_level": 0}}]}


def test_plays_the_example_for_two_seconds_with_callbacks(example):
    states, times, lock = [], [], threading.Lock()
    threads = set()

    def on_state(state):
        with lock:
            states.append(state)

    def on_play_time(ms):
        with lock:
            times.append(ms)
            threads.add(threading.current_thread().ident)

    with tavo.Player(on_state=on_state, on_play_time=on_play_time) as player:
        player.set_story(example)
        assert player.duration >= 16000
        player.play()
        time.sleep(2)
        assert player.state == tavo.State.PLAY
        assert player.play_time >= 1500
        player.pause()
        assert player.state == tavo.State.PAUSE
        player.seek(8000)
        player.resume()
        player.stop()
    assert states == [tavo.State.INITED, tavo.State.PLAY, tavo.State.PAUSE, tavo.State.PLAY, tavo.State.IDLE]
    assert len(times) > 20 and 1500 <= max(times) < 16000
    assert threading.main_thread().ident not in threads  # a library thread


@pytest.mark.parametrize("fmt", [tavo.Format.I420, tavo.Format.NV12])
def test_records_frames_of_the_right_size_and_colour(tmp_path, fmt):
    picture = str(tmp_path / "red.png")
    solid_png(picture, 960, 540, (255, 0, 0))
    with tavo.Player(no_title=True, no_tail=True) as player:
        player.set_story(picture_story(picture))
        with player.record(320, 180, fmt) as recorder:
            assert recorder.frame_size == 320 * 180 * 3 // 2
            player.play()
            frames = [recorder.pull() for _ in range(12)]
    assert all(f is not None and f.pts >= 0 for f in frames)
    assert [f.pts for f in frames] == sorted(f.pts for f in frames)
    last = frames[-1]
    assert last.pts >= 300  # the picture shows from its first frames on
    assert len(last.data) == 320 * 180 * 3 // 2
    assert last.array().shape == (270, 320)
    planes = last.planes()
    luma = int(planes[0][90, 160])
    assert abs(luma - 82) <= 3  # red's BT.601 studio-range luma
    if fmt == tavo.Format.I420:
        assert abs(int(planes[1][45, 80]) - 90) <= 3 and abs(int(planes[2][45, 80]) - 240) <= 3


def test_a_rejected_document_raises_with_the_parsers_reason(tmp_path):
    with tavo.Player() as player:
        with pytest.raises(tavo.StoryRejected, match="line 1, column 2"):
            player.set_story("{")
        with pytest.raises(tavo.StoryRejected, match="does not exist"):
            player.set_story(str(tmp_path / "missing.json"))
        assert player.duration == 0
        with pytest.raises(tavo.TavoError):
            player.play()
    bad = tmp_path / "bad.json"
    bad.write_text("[1]")
    with pytest.raises(tavo.StoryRejected, match="the root is not an object"):
        tavo.check(str(bad))


def test_render_reports_progress_to_the_last_frame(example, tmp_path):
    reports = []
    film = tmp_path / "film.mp4"
    result = tavo.render(example, str(film), size="320x180", to=1000, progress=reports.append)
    assert film.stat().st_size > 0
    assert result["frames"] == 30
    assert reports and reports[-1]["frame"] == reports[-1]["frames"] == 30
    assert [r["frame"] for r in reports] == sorted(r["frame"] for r in reports)
    outline = tavo.check(example)
    assert outline["accepted"] and outline["duration"] == 16000


def test_log_lines_reach_a_sink_and_merge_writes_the_track(tmp_path):
    lines = []
    tavo.set_log(tavo.LogLevel.WARNING, lambda level, line: lines.append((level, line)))
    try:
        with tavo.Player() as player:
            with pytest.raises(tavo.TavoError):
                player.pause()  # refused: "action 0 failed"
    finally:
        tavo.set_log(tavo.LogLevel.ERROR, None)
    assert any(level == tavo.LogLevel.WARNING and "action 0 failed" in line for level, line in lines)

    wav = tmp_path / "music.wav"
    data = b"\x10\x00" * 44100
    wav.write_bytes(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)
    track = tmp_path / "track.pcm"
    tavo.merge([(str(wav), 0, 1000, "music")], str(track), 500)
    assert track.stat().st_size >= 44100
    with pytest.raises(tavo.TavoError):
        tavo.merge([(str(wav), 0, 1000, "music")], str(tmp_path / "no" / "track.pcm"), 500)
