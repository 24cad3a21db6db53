#!/usr/bin/env python3
"""Writes a story with many sound items over a few sound files, and the files.

ITEMS sound items (voices and effects in turn, one every 500 ms) use FILES MP3 files
(tones of 2-6 s made by ffmpeg beside the story), over a picture that stays, with a music
file under the whole story: the film's sound is most of its render.
    bench/render/many-sounds.py OUT_DIR [ITEMS] [FILES]   (300 and 5 by default)
"""
import json
import os
import subprocess
import sys


def main():
    out = sys.argv[1]
    items = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.makedirs(out, exist_ok=True)

    def tone(name, seconds, hz):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"sine=frequency={hz}:duration={seconds}:sample_rate=44100", "-ac", "2",
                        "-b:a", "128k", os.path.join(out, name)], check=True)

    sounds = []
    for f in range(files):
        name = f"sound-{f}.mp3"
        tone(name, 2 + f % 5, 300 + 110 * f)
        sounds.append(name)
    step_ms = 500
    length_ms = items * step_ms + 6000
    tone("music.mp3", length_ms / 1000, 220)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x336699:s=960x540",
                    "-frames:v", "1", os.path.join(out, "background.png")], check=True)
    audio = [{"source": "music.mp3", "start_time": 0, "duration": length_ms, "type": 0, "volume": 60}]
    for i in range(items):
        voice = i % 2 == 0
        audio.append({"source": sounds[i % files], "start_time": i * step_ms, "duration": 400,
                      "type": 1 if voice else 2, "volume": 80})
    story = {"version": "1", "design_width": 960, "design_height": 540, "audio": audio,
             "sprite": [{"type": 2, "start_time": 0, "duration": length_ms - 3900, "source": "background.png", "id": 10,
                         "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
                        # The credits start with the last element: the film lasts the sounds' span.
                        {"type": 8, "start_time": length_ms - 4000, "duration": 100, "source": "", "id": 11}]}
    with open(os.path.join(out, "story.json"), "w", encoding="utf-8") as f:
        json.dump(story, f, indent=1)
    print(f"{out}/story.json: {items} sound items over {files} files, {length_ms} ms", file=sys.stderr)


main()
