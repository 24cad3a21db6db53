"""Stories made on the spot for the farm's tests and benchmark, from FFmpeg's test sources."""

import json
import os
import subprocess


def make_story(folder, seconds, tone_hz=440, label="A story", clip_size="320x180"):
    """A story folder with a moving test clip (every frame differs: the clip has twice the film's
    30 fps, so each frame shows a picture of its own), music and a voice line."""
    os.makedirs(os.path.join(folder, "media"), exist_ok=True)
    media = os.path.join(folder, "media")
    ms = seconds * 1000
    quiet = ["-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(["ffmpeg"] + quiet + ["-f", "lavfi", "-i", "testsrc=size=%s:rate=60:duration=%d" % (clip_size, seconds),
                    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-bitexact",
                    os.path.join(media, "clip.mp4")], check=True)
    subprocess.run(["ffmpeg"] + quiet + ["-f", "lavfi", "-i", "sine=frequency=%d:duration=%d:sample_rate=44100"
                    % (tone_hz, seconds), "-ac", "1", "-bitexact", os.path.join(media, "music.wav")], check=True)
    subprocess.run(["ffmpeg"] + quiet + ["-f", "lavfi", "-i", "sine=frequency=880:duration=2:sample_rate=44100",
                    "-ac", "1", "-bitexact", os.path.join(media, "voice.wav")], check=True)
    story = {
        "version": "1.0", "design_width": 960, "design_height": 540,
        "playTitle": label, "directorName": "Tavo", "scriptWriter": "Tavo", "publisher": "Tavo tests",
        "actors": [{"role": "Tone"}],
        "audio": [{"source": "media/music.wav", "start_time": 0, "duration": ms, "type": 0, "volume": 60},
                  {"source": "media/voice.wav", "start_time": 1000, "duration": 2000, "type": 1, "volume": 100}],
        "sprite": [
            {"type": 8, "start_time": 0, "duration": 100, "source": "", "id": 10},
            {"type": 7, "start_time": 0, "duration": 1000, "source": "", "id": 11,
             "private": {"scale": 1.0, "moveTo_x": 0, "moveTo_y": 0}},
            {"type": 10, "start_time": 0, "duration": ms - 4000, "source": "media/clip.mp4", "id": 20},
            {"type": 5, "start_time": 500, "duration": 2000, "source": label, "id": 21,
             "private": {"type": 2, "align_type": 1}},
            # The credits start with the last element and last 4 s: the story ends at SECONDS.
            {"type": 8, "start_time": ms - 4000, "duration": 100, "source": "", "id": 22},
        ],
    }
    path = os.path.join(folder, "story.json")
    with open(path, "w") as f:
        json.dump(story, f, ensure_ascii=False)
    return path
