#!/usr/bin/env python3
"""Writes a long story from the example's media: the example's scenes over and over.

Each repeat is the example's items shifted by one example's length, with ids of their
own, so the story keeps the example's mix of pictures, blurred pictures, texts, GIFs,
frame animations, clips, camera moves and sound all the way through.
    bench/render/long-story.py OUT.json [MINUTES]   (10 by default; media from
    examples/rabbit/make-media.sh, found by absolute path)
"""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
example_dir = os.path.join(here, "..", "..", "examples", "rabbit")


def absolute(source):
    return os.path.normpath(os.path.join(example_dir, source)) if source.startswith("media/") else source


def main():
    out = sys.argv[1]
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    with open(os.path.join(example_dir, "scenario.json"), encoding="utf-8") as f:
        example = json.load(f)
    length_ms = max(i["start_time"] + i["duration"] for i in example["sprite"] + example["audio"])
    repeats = max(1, int(minutes * 60000 // length_ms))
    story = {k: v for k, v in example.items() if k not in ("sprite", "audio")}
    story["logo"] = absolute(story["logo"])
    story["sprite"], story["audio"] = [], []
    for r in range(repeats):
        for item in example["sprite"]:
            copy = dict(item, start_time=item["start_time"] + r * length_ms, id=item["id"] + 1000 * (r + 1))
            copy["source"] = absolute(copy["source"])
            story["sprite"].append(copy)
        for item in example["audio"]:
            copy = dict(item, start_time=item["start_time"] + r * length_ms)
            copy["source"] = absolute(copy["source"])
            story["audio"].append(copy)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(story, f, ensure_ascii=False, indent=1)
    print(f"{out}: {repeats} x {length_ms} ms of the example", file=sys.stderr)


main()
