#!/usr/bin/env bash
# The film's sound: where the first sound sample sits in the file, how far one stream runs
# ahead of the other in file order, and the render's peak memory, for the same 10 s scene (a
# picture, a subtitle, a 440 Hz tone) made 10 s, 60 s and 300 s long; then the wall time of a
# story with 300 sound items over 5 MP3 files (bench/render/many-sounds.py), median of RUNS
# interleaved runs; and the sound of a 10 s span near the end of the 300 s film. With PEER
# (another build of tavo, e.g. one of main before a change) each row is measured for both in
# the same run.
#   bench/render/bench-sound.sh [RUNS] [PEER]     (needs a build: build/tavo)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-3}"
peer="${2:-}"
tavo="$root/build/tavo"
[[ -x "$tavo" ]] || { echo "build tavo first (scripts/tavo --version)" >&2; exit 1; }
python=/usr/bin/python3
work="$(mktemp -d /tmp/tavo-bench-sound-XXXXXX)"
trap 'rm -rf "$work"' EXIT

/usr/bin/convert -size 960x540 gradient:'#87ceeb-#2e8b57' -define png:exclude-chunks=date,time "$work/background.png"
sox -R -D -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 10 sine 440 gain -10
scene() {  # SECONDS -> the scene repeated to that length, in $work/scene-SECONDS.json
  "$python" - "$work/scene-$1.json" "$1" <<'PY'
import json, sys
seconds = int(sys.argv[2])
sprites = [{"type": 2, "start_time": 0, "duration": seconds * 1000, "source": "background.png", "id": 10,
            "private": {"locate": {"pos_x": 0, "pos_y": 0}}}]
audio = []
for r in range(seconds // 10):
    sprites.append({"type": 5, "start_time": r * 10000, "duration": 10000, "source": f"Scene {r}: a rabbit walks.",
                    "id": 100 + r, "private": {"type": 2}})
    audio.append({"source": "tone.wav", "start_time": r * 10000, "duration": 10000, "type": 0, "volume": 100})
json.dump({"version": "1", "design_width": 960, "design_height": 540, "sprite": sprites, "audio": audio},
          open(sys.argv[1], "w"))
PY
}

layout() {  # FILM -> "first sound sample at X % of the file, streams apart by at most Y s"
  "$python" - "$1" <<'PY'
import os, subprocess, sys
out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "packet=codec_type,dts_time,pos", "-of", "csv=p=0",
                      sys.argv[1]], capture_output=True, text=True, check=True).stdout
packets = sorted((int(f[2]), f[0], float(f[1])) for f in (line.split(",") for line in out.split()) if len(f) >= 3)
reached, apart = {"audio": 0.0, "video": 0.0}, 0.0
for _, stream, time in packets:
    reached[stream] = max(reached[stream], time)
    apart = max(apart, abs(reached["audio"] - reached["video"]))
first = next(pos for pos, stream, _ in packets if stream == "audio")
print(f"first sound sample at {100 * first / os.path.getsize(sys.argv[1]):.1f} % of the file, "
      f"streams apart by at most {apart:.1f} s")
PY
}

builds=("$tavo")
[[ -n "$peer" ]] && builds+=("$peer")
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for seconds in 10 60 300; do
  scene "$seconds"
  for build in "${builds[@]}"; do
    /usr/bin/time -f "%M %e" -o "$work/rss" "$build" render "$work/scene-$seconds.json" -o "$work/film.mp4" \
      --no-tail --quiet --threads 2
    read -r kb wall <"$work/rss"
    echo "$build: $seconds s film: peak memory $((kb / 1024)) MB, $wall s, $(layout "$work/film.mp4")"
  done
done

# A 10 s span near the end of the 300 s film, its sound alone (--pcm): the merge of the span.
for build in "${builds[@]}"; do
  "$build" render "$work/scene-300.json" --from 280000 --to 290000 --pcm "$work/span.pcm" --no-tail --quiet \
    --timings 2>"$work/timings"
  echo "$build: --from 280000 --to 290000 of the 300 s film, sound only: $(sed 's/^tavo render: //' "$work/timings")"
done

"$python" "$root/bench/render/many-sounds.py" "$work/many" 300 5 2>/dev/null
for build in "${builds[@]}"; do : >"$work/wall-$(basename "$build")-$(echo "$build" | md5sum | cut -c1-6)"; done
for _ in $(seq "$runs"); do
  for build in "${builds[@]}"; do
    start=$(date +%s.%N)
    "$build" render "$work/many/story.json" -o "$work/many.mp4" --no-tail --quiet --timings 2>"$work/timings"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >>"$work/wall-$(basename "$build")-$(echo "$build" | md5sum | cut -c1-6)"
    grep "^tavo render:" "$work/timings" >"$work/split-$(echo "$build" | md5sum | cut -c1-6)" || true
  done
done
for build in "${builds[@]}"; do
  key="$(echo "$build" | md5sum | cut -c1-6)"
  median=$(sort -g "$work/wall-$(basename "$build")-$key" | awk '{v[NR]=$1} END {printf "%.2f", v[int((NR+1)/2)]}')
  echo "$build: 300 sound items over 5 files (156 s film): ${median} s (median of $runs); $(sed 's/^tavo render: //' "$work/split-$key")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
