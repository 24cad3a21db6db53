#!/usr/bin/env bash
# The film export against MLT's melt on the same scene, in the same run, with the same
# encoder settings: a 10 s 960 x 540 scene (picture background, a CJK text overlay, a
# 320 x 180 picture from 2 s, a 440 Hz tone) to H.264/AAC MP4, libx264 preset medium
# CRF 18 and again at veryfast, on all cores and pinned to 2 cores, then at 1080p.
# Prints the wall time of each (best of RUNS) and tavo's time split.
#   bench/render/bench-render.sh [RUNS]        (needs a build: build/tavo)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-3}"
tavo="$root/build/tavo"
[[ -x "$tavo" ]] || { echo "build tavo first (scripts/tavo --version)" >&2; exit 1; }
if ! command -v melt >/dev/null; then
  echo "bench-render: installing melt" >&2
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends melt >/dev/null
fi

work="$(mktemp -d /tmp/tavo-bench-render-XXXXXX)"
trap 'rm -rf "$work"' EXIT
convert=/usr/bin/convert
$convert -size 960x540 gradient:'#87ceeb-#2e8b57' -define png:exclude-chunks=date,time "$work/background.png"
$convert -size 320x180 xc:'#ff8c00' -fill '#ffffff' -draw 'circle 160,90 160,20' -define png:exclude-chunks=date,time "$work/inset.png"
sox -R -D -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 10 sine 440 gain -10
text="小兔子在草地上散步。A little rabbit walks in the meadow."

cat >"$work/story.json" <<JSON
{"version": "1", "design_width": 960, "design_height": 540,
 "audio": [{"source": "tone.wav", "start_time": 0, "duration": 10000, "type": 0, "volume": 100}],
 "sprite": [
  {"type": 2, "start_time": 0, "duration": 10000, "source": "background.png", "id": 10, "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
  {"type": 2, "start_time": 2000, "duration": 8000, "source": "inset.png", "id": 11, "private": {"locate": {"pos_x": 600, "pos_y": 320}}},
  {"type": 5, "start_time": 0, "duration": 10000, "source": "$text", "id": 12, "private": {"type": 2}}]}
JSON

profile() {  # WIDTH HEIGHT -> an MLT profile of that size at 30 fps
  cat >"$work/profile-$1x$2" <<PROFILE
description=$1x$2 30 fps
frame_rate_num=30
frame_rate_den=1
width=$1
height=$2
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=16
display_aspect_den=9
colorspace=601
PROFILE
  echo "$work/profile-$1x$2"
}

melt_scene() {  # WIDTH HEIGHT PRESET THREADS OUT
  local w=$1 h=$2 x=$(( $1 * 600 / 960 )) y=$(( $2 - $2 * 500 / 540 )) iw=$(( $1 / 3 )) ih=$(( $2 / 3 ))
  melt -quiet -profile "$(profile "$w" "$h")" \
    "$work/background.png" out=299 \
    -track -blank 59 "$work/inset.png" out=239 \
    -track pango: text="$text" out=299 \
    -track "$work/tone.wav" out=299 \
    -transition composite a_track=0 b_track=1 geometry="$x/$y:${iw}x${ih}" out=299 \
    -transition composite a_track=0 b_track=2 geometry="0/$(( $2 * 3 / 4 )):${w}x$(( $2 / 4 ))" halign=centre out=299 \
    -transition mix a_track=0 b_track=3 out=299 \
    -consumer "avformat:$5" vcodec=libx264 preset="$3" crf=18 pix_fmt=yuv420p acodec=aac ab=128k ar=44100 ac=1 \
      threads="$4" real_time=-"$4" >/dev/null 2>&1
}

tavo_scene() {  # WIDTH HEIGHT PRESET THREADS OUT
  "$tavo" render "$work/story.json" -o "$5" --size "$1x$2" --preset "$3" --crf 18 --threads "$4" --no-tail \
    --quiet --timings 2>"$work/err"; grep "^tavo render:" "$work/err" >"$work/timings"
}

best() {  # COMMAND... -> best wall seconds of $runs runs
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N); "$@"; end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.2f' "$best"
}

cores=$(nproc)
printf '%-10s %-9s %-9s %8s %8s %7s  %s\n' size preset cores tavo_s melt_s ratio "tavo split (last run)"
for size in 960x540 1920x1080; do
  w=${size%x*}; h=${size#*x}
  for preset in medium veryfast; do
    for pin in all 2; do
      if [[ $pin == all ]]; then pinned=(); threads=$cores; lp=$cores
      else pinned=(taskset -c 0,1); threads=2; lp=2; fi
      [[ $size == 1920x1080 && $preset == veryfast ]] && continue
      t=$(LP_NUM_THREADS=$lp best "${pinned[@]}" bash -c "$(declare -f tavo_scene); tavo=$tavo work=$work; tavo_scene $w $h $preset $threads $work/tavo.mp4")
      m=$(best "${pinned[@]}" bash -c "$(declare -f profile melt_scene); work=$work text='$text'; melt_scene $w $h $preset $threads $work/melt.mp4")
      split=$(sed 's/^tavo render: //' "$work/timings")
      printf '%-10s %-9s %-9s %8s %8s %7.2f  %s\n' "$size" "$preset" "$pin" "$t" "$m" "$(echo "$m / $t" | bc -l)" "$split"
    done
  done
done
echo "ratio = melt time / tavo time (above 1: tavo is faster)"
