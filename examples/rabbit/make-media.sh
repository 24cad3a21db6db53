#!/usr/bin/env bash
# Makes the media of the example story from Debian tools (ffmpeg, sox, espeak-ng,
# ImageMagick) into media/ beside this script. Every run writes the same bytes:
# FFmpeg runs bit-exact on one thread, ImageMagick leaves out its date chunks,
# and nothing depends on the clock or on randomness. Usage: make-media.sh [--force]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/media"
if [[ "${1:-}" != "--force" && -f "$out/.complete" ]]; then exit 0; fi
rm -rf "$out"
mkdir -p "$out/hop"

ffmpeg_quiet=(ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1)
bitexact=(-fflags +bitexact -flags +bitexact -map_metadata -1)
# PNGs without the creation/modification dates ImageMagick writes by default.
png_defs=(-define png:exclude-chunks=date,time,tIME -strip)
# Debian's ImageMagick, even when another convert comes first on the PATH.
magick() { /usr/bin/convert "$@"; }

# Backgrounds: a sky over a meadow, then a night sky (shown blurred by the story).
magick -size 960x540 gradient:'#87ceeb-#2e8b57' -fill '#f0e68c' -draw 'circle 800,110 850,110' \
  -fill '#228b22' -draw 'rectangle 0,400 960,540' "${png_defs[@]}" "$out/meadow.png"
magick -size 960x540 gradient:'#0b1a40-#3a2a6a' -fill '#ffffff' \
  -draw 'circle 120,80 124,80' -draw 'circle 400,150 403,150' -draw 'circle 700,60 704,60' \
  -draw 'circle 860,200 863,200' -fill '#fffacd' -draw 'circle 480,140 540,140' "${png_defs[@]}" "$out/night.png"
# The last picture: a burrow, also the credits' background.
magick -size 960x540 xc:'#6b4f2a' -fill '#3b2a14' -draw 'ellipse 480,330 220,140 0,360' "${png_defs[@]}" "$out/burrow.png"
# Logo for the credits.
magick -size 160x160 xc:none -fill '#ff8c00' -draw 'circle 80,80 80,8' -fill '#ffffff' \
  -draw 'polygon 50,45 50,115 120,80' "${png_defs[@]}" "$out/logo.png"

# The rabbit as a frame animation: 00.png is the sprite's own picture, 01..08 the hops.
for i in $(seq 0 8); do
  y=$(( 100 - (i % 4) * 15 ))
  magick -size 160x160 xc:none -fill '#ffffff' -stroke '#555555' \
    -draw "ellipse 80,$y 40,32 0,360" -draw "ellipse 62,$((y - 50)) 9,26 0,360" -draw "ellipse 98,$((y - 50)) 9,26 0,360" \
    -fill '#000000' -draw "circle 94,$((y - 6)) 98,$((y - 6))" "${png_defs[@]}" "$out/hop/$(printf %02d "$i").png"
done

# A spinning butterfly GIF: eight frames of a shape turning, 100 ms each.
frames=()
for i in $(seq 0 7); do
  f="$out/.butterfly-$i.png"
  magick -size 120x120 xc:none -fill '#ff69b4' -draw "rotate $((i * 45)) ellipse 60,60 50,20 0,360" \
    -fill '#8a2be2' -draw 'circle 60,60 68,60' "${png_defs[@]}" "$f"
  frames+=("$f")
done
magick -delay 10 -dispose previous -loop 0 "${frames[@]}" "$out/butterfly.gif"
rm -f "${frames[@]}"

# A 3 s clip with its own moving picture (no sound track).
"${ffmpeg_quiet[@]}" -f lavfi -i "testsrc2=size=640x360:rate=30:duration=3" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -x264-params threads=1 "${bitexact[@]}" "$out/clip.mp4"

# sox: -R repeats its random numbers, -D turns dither off, so runs match.
# Music: a soft two-note chord with a slow tremolo, 16 s, as MP3.
sox -R -D -n -r 44100 -c 2 -b 16 "$out/.music.wav" synth 16 sine 220 sine 277 tremolo 0.5 40 gain -12 fade 0.5 16 1
"${ffmpeg_quiet[@]}" -i "$out/.music.wav" -c:a libmp3lame -b:a 128k "${bitexact[@]}" "$out/music.mp3"
rm -f "$out/.music.wav"

# Effect: a short bell.
sox -R -D -n -r 44100 -c 1 -b 16 "$out/bell.wav" synth 0.6 sine 1320 fade 0 0.6 0.55 gain -6

# Two voice lines, spoken by espeak-ng (its WAV output has no date).
espeak-ng -v en-us -s 150 -w "$out/voice-1.wav" "A little rabbit walks in the meadow."
espeak-ng -v en-us -s 150 -w "$out/voice-2.wav" "At night, she dreams of the moon."

touch "$out/.complete"
