#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The animations side by side in one run: nivra-render's GIF, APNG and WebP of two
# glows, against ffmpeg's best recipe for each format on the same frames (its two-pass
# palette GIF, its apng muxer on the palette, libwebp_anim lossless). Prints one
# Markdown table: wall time, processor time (user + system) and bytes, and whether
# the animation decodes to the raw frames exactly.
# Usage: bench/formats.sh [-r NIVRA-RENDER] [-d SCRATCH]
# (after a `./dev test` or `./dev bench` build; the scratch folder needs about 3 GB).
set -euo pipefail
render=$(dirname "$0")/../build/release/nivra-render
scratch=
while getopts r:d: opt; do
  case $opt in
    r) render=$OPTARG ;;
    d) scratch=$OPTARG ;;
    *) sed -n '3,9s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
[ -x "$render" ] || { echo "formats: no $render; build first (./dev test)" >&2; exit 1; }
render=$(realpath "$render")
scratch=${scratch:-$(mktemp -d)}
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# Runs the command after the name, and prints wall and processor seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' time.txt
}

# The decoded frames of an animation, as rgb24 back to back: ffmpeg's, or for WebP
# Pillow's (ffmpeg's decoder before version 8 leaves animated WebP aside).
decoded() {
  case $1 in
    *.webp) /usr/bin/python3 -c 'import sys
from PIL import Image, ImageSequence
with open(sys.argv[2], "wb") as out:
    for f in ImageSequence.Iterator(Image.open(sys.argv[1])):
        out.write(f.convert("RGB").tobytes())' "$1" "$2" ;;
    *) ffmpeg -nostdin -v error -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y "$2" ;;
  esac
}

palette='split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=none'
echo "| glow | format | tool | wall s | processor s | bytes | exact |"
echo "|---|---|---|---:|---:|---:|---|"
for glow in "252 600 0" "1920x1080 300 300"; do
  read -r size frames skip <<<"$glow"
  args=(--size "$size" --frames "$frames" --skip "$skip")
  "$render" "${args[@]}" --out glow.raw
  w=${size%x*} h=${size#*x}
  raw=(-f rawvideo -pix_fmt bgra -s "${w}x${h}" -r 30 -i glow.raw)
  ffmpeg -nostdin -v error "${raw[@]}" -f rawvideo -pix_fmt rgb24 -y expected.rgb
  label="$frames × $size$([ "$skip" = 0 ] || echo ", --skip $skip")"
  row() { # tool, format, file, then the command
    local tool=$1 format=$2 file=$3 times
    shift 3
    times=$(timed "$@")
    decoded "$file" got.rgb
    local exact=no
    cmp -s got.rgb expected.rgb && exact=yes
    echo "| $label | $format | $tool | ${times% *} | ${times#* } | $(stat -c %s "$file") | $exact |"
    rm -f "$file" got.rgb
  }
  for format in gif apng webp; do
    row nivra-render "$format" "glow.$format" "$render" "${args[@]}" --out "glow.$format"
  done
  row "ffmpeg, palettegen + paletteuse" gif ff.gif ffmpeg -nostdin -v error "${raw[@]}" -filter_complex "$palette" -y ff.gif
  row "ffmpeg apng, palette, -pred mixed" apng ff.apng ffmpeg -nostdin -v error "${raw[@]}" -filter_complex "$palette" \
    -f apng -pred mixed -plays 0 -y ff.apng
  row "ffmpeg libwebp_anim -lossless 1" webp ff.webp ffmpeg -nostdin -v error "${raw[@]}" -c:v libwebp_anim \
    -lossless 1 -loop 0 -y ff.webp
  rm -f glow.raw expected.rgb
done
