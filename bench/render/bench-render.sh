#!/usr/bin/env bash
# The film export against MLT's melt on the same scene, in the same run, with the same
# encoder settings: a 10 s 960 x 540 scene (picture background, a CJK text overlay, a
# 320 x 180 picture from 2 s, a 440 Hz tone) to H.264/AAC MP4, libx264 preset medium
# CRF 18 and veryfast, at 960 x 540 and 1080p, pinned with taskset to 2 cores and to all.
# Each row: the median wall time of RUNS interleaved runs of the default film, the --cfr
# film, melt, and ffmpeg's libx264 alone encoding tavo's own frames (the floor), and
# tavo's time split. Then the real-time factor (film length / wall time) of real stories on
# 2 cores: the example (median of RUNS) and a 10-minute story of its scenes (one run; its
# length in minutes from LONG_MINUTES). The film's sound against its length: bench/render/bench-sound.sh.
#   bench/render/bench-render.sh [RUNS]        (needs a build: build/tavo)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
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

tavo_scene() {  # WIDTH HEIGHT PRESET THREADS OUT [RENDER OPTIONS...]
  local w=$1 h=$2 preset=$3 threads=$4 out=$5; shift 5
  "$tavo" render "$work/story.json" -o "$out" --size "${w}x$h" --preset "$preset" --crf 18 --threads "$threads" \
    --no-tail --quiet --timings "$@" 2>"$work/err"; grep "^tavo render:" "$work/err" >"$work/timings"
}

x264_alone() {  # WIDTH HEIGHT PRESET THREADS YUV OUT: the same frames through libx264 only
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$1x$2" -r 30 -i "$5" \
    -c:v libx264 -preset "$3" -crf 18 -threads "$4" -an "$6"
}

seconds() {  # COMMAND... -> wall seconds of one run
  local start end
  start=$(date +%s.%N); "$@"; end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2; printf "%.2f", m}'; }

cores=$(nproc)
echo "$cores cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs interleaved runs"
printf '%-10s %-9s %-5s %7s %7s %7s %7s %6s %6s %7s  %s\n' size preset cores tavo cfr melt x264 ×melt cfr×mlt cfr/x264 \
  "tavo split (last default run)"
for size in 960x540 1920x1080; do
  w=${size%x*}; h=${size#*x}
  for preset in medium veryfast; do
    for pin in 2 all; do
      if [[ $pin == all ]]; then cpus="0-$((cores - 1))"; threads=$cores
      else cpus="0,1"; threads=2; fi
      pinned=(taskset -c "$cpus")
      # The floor's input: tavo's own frames of this size.
      "$tavo" render "$work/story.json" --yuv "$work/frames.yuv" --size "$size" --no-tail --quiet
      : >"$work/t"; : >"$work/c"; : >"$work/m"; : >"$work/x"
      for _ in $(seq "$runs"); do
        LP_NUM_THREADS=$threads seconds "${pinned[@]}" bash -c "$(declare -f tavo_scene); tavo=$tavo work=$work; tavo_scene $w $h $preset $threads $work/cfr.mp4 --cfr" >>"$work/c"
        LP_NUM_THREADS=$threads seconds "${pinned[@]}" bash -c "$(declare -f tavo_scene); tavo=$tavo work=$work; tavo_scene $w $h $preset $threads $work/tavo.mp4" >>"$work/t"
        seconds "${pinned[@]}" bash -c "$(declare -f profile melt_scene); work=$work text='$text'; melt_scene $w $h $preset $threads $work/melt.mp4" >>"$work/m"
        seconds "${pinned[@]}" bash -c "$(declare -f x264_alone); x264_alone $w $h $preset $threads $work/frames.yuv $work/x264.mp4" >>"$work/x"
      done
      t=$(median <"$work/t"); c=$(median <"$work/c"); m=$(median <"$work/m"); x=$(median <"$work/x")
      split=$(sed 's/^tavo render: //' "$work/timings")
      printf '%-10s %-9s %-5s %7s %7s %7s %7s %6.2f %6.2f %7.2f  %s\n' "$size" "$preset" "$pin" "$t" "$c" "$m" "$x" \
        "$(echo "$m / $t" | bc -l)" "$(echo "$m / $c" | bc -l)" "$(echo "$c / $x" | bc -l)" "$split"
    done
  done
done
echo "×melt = melt time / tavo time (above 1: tavo is faster); cfr/x264 = the --cfr film against x264 alone"

# Real stories, the default film on 2 cores: the example's media come from its own script.
"$root/examples/rabbit/make-media.sh"
/usr/bin/python3 "$root/bench/render/long-story.py" "$work/long.json" "${LONG_MINUTES:-10}"
story_film() {  # STORY OUT
  LP_NUM_THREADS=2 taskset -c 0,1 "$tavo" render "$1" -o "$2" --threads 2 --quiet
}
film_seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
: >"$work/e"
for _ in $(seq "$runs"); do seconds story_film "$root/examples/rabbit/scenario.json" "$work/example.mp4" >>"$work/e"; done
e=$(median <"$work/e"); length=$(film_seconds "$work/example.mp4")
printf 'example story (%.1f s film), 2 cores: %s s, %.2f x real time\n' "$length" "$e" "$(echo "$length / $e" | bc -l)"
l=$(seconds story_film "$work/long.json" "$work/long.mp4"); length=$(film_seconds "$work/long.mp4")
printf '%s-minute story (%.1f s film), 2 cores: %.1f s, %.2f x real time\n' "${LONG_MINUTES:-10}" "$length" "$l" \
  "$(echo "$length / $l" | bc -l)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
