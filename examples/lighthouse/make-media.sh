#!/usr/bin/env bash
# Makes the media of the English example story from Debian tools (ffmpeg, sox,
# espeak-ng, ImageMagick) into media/ beside this script. Every run writes the same
# bytes: FFmpeg runs bit-exact on one thread, ImageMagick leaves out its date chunks,
# and nothing depends on the clock or on randomness. Usage: make-media.sh [--force]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/media"
if [[ "${1:-}" != "--force" && -f "$out/.complete" ]]; then exit 0; fi
rm -rf "$out"
mkdir -p "$out"

ffmpeg_quiet=(ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1)
bitexact=(-fflags +bitexact -flags +bitexact -map_metadata -1)
png_defs=(-define png:exclude-chunks=date,time,tIME -strip)
magick() { /usr/bin/convert "$@"; }

# The story's design size is 1280 x 720: its pictures are that size and fill the film.
# Evening: a sky over the sea, the lighthouse on its rock.
lighthouse=(-fill '#4a4a4a' -draw 'polygon 820,720 1180,720 1100,560 900,560'
  -fill '#f5f5f5' -draw 'polygon 940,560 1060,560 1040,200 960,200'
  -fill '#c62828' -draw 'rectangle 948,420 1052,460' -draw 'rectangle 955,300 1045,330'
  -fill '#263238' -draw 'rectangle 945,150 1055,200' -draw 'polygon 940,150 1060,150 1000,100')
magick -size 1280x720 gradient:'#ff9e5e-#5c6bc0' -fill '#1e3a5f' -draw 'rectangle 0,520 1280,720' \
  -fill '#ffd54f' -draw 'circle 640,490 680,490' "${lighthouse[@]}" -fill '#fff59d' -draw 'rectangle 965,155 1035,195' \
  "${png_defs[@]}" "$out/evening.png"
# Night: the lamp lit, its beam over the dark sea, and a small boat.
magick -size 1280x720 gradient:'#0d1b3e-#1a237e' -fill '#0a1929' -draw 'rectangle 0,520 1280,720' \
  -fill '#fff59d80' -draw 'polygon 1000,175 0,60 0,300' "${lighthouse[@]}" -fill '#ffeb3b' -draw 'rectangle 965,155 1035,195' \
  -fill '#795548' -draw 'polygon 180,600 360,600 330,640 210,640' -fill '#eeeeee' -draw 'polygon 265,600 265,500 330,590' \
  "${png_defs[@]}" "$out/night.png"
# Morning: the boat safe at the quay, also the credits' background.
magick -size 1280x720 gradient:'#3f51b5-#ffab91' -fill '#1e3a5f' -draw 'rectangle 0,520 1280,720' \
  "${lighthouse[@]}" -fill '#8d6e63' -draw 'rectangle 0,560 520,600' \
  -fill '#795548' -draw 'polygon 380,600 560,600 530,640 410,640' -fill '#eeeeee' -draw 'polygon 465,600 465,500 530,590' \
  "${png_defs[@]}" "$out/morning.png"
# Logo for the credits.
magick -size 160x160 xc:none -fill '#1565c0' -draw 'circle 80,80 80,8' -fill '#ffffff' \
  -draw 'polygon 62,130 98,130 90,50 70,50' -fill '#ffeb3b' -draw 'rectangle 68,38 92,50' "${png_defs[@]}" "$out/logo.png"

# Music: waves of a soft chord, 14 s, as MP3. sox: -R repeats its random numbers, -D turns dither off.
sox -R -D -n -r 44100 -c 2 -b 16 "$out/.music.wav" synth 14 sine 196 sine 247 sine 294 tremolo 0.3 50 gain -14 fade 1 14 2
"${ffmpeg_quiet[@]}" -i "$out/.music.wav" -c:a libmp3lame -b:a 128k "${bitexact[@]}" "$out/music.mp3"
rm -f "$out/.music.wav"
# Effect: the foghorn, low and long.
sox -R -D -n -r 44100 -c 1 -b 16 "$out/horn.wav" synth 1.2 sawtooth 110 lowpass 600 fade 0.1 1.2 0.4 gain -8

# Voice lines, spoken by espeak-ng (its WAV output has no date).
espeak-ng -v en-gb -s 150 -w "$out/voice-1.wav" "Every evening, Tom climbs the lighthouse."
espeak-ng -v en-gb -s 150 -w "$out/voice-2.wav" "Far away, a small boat finds its way home."

touch "$out/.complete"
