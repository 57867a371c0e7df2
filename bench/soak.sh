#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long runs that show whether memory grows with time; not a test, nothing is timed.
# The render tool makes many frames with nothing shown, and the window animates for
# minutes; for each, the peak resident size (VmHWM) early in the run and at its end.
#
#   bench/soak.sh [-b BUILD] [-f FRAMES] [-m MINUTES | -s SECONDS] [-x]
#     -b BUILD    the build folder (build/release of this clone)
#     -f FRAMES   frames nivra-render makes (100000)
#     -m MINUTES  how long the window animates (3); -s gives it in seconds
#     -x          the window on X11 under xvfb-run rather than the offscreen platform
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=$root/build/release frames=100000 seconds=180 xvfb=0
usage() { sed -n '6,10s/^# \{0,1\}//p' "$0" >&2; exit 2; }
whole() { [[ $2 =~ ^[0-9]+$ && $2 -gt 0 ]] || { echo "soak: $1 wants a whole number above 0" >&2; exit 2; }; }
while getopts b:f:m:s:x opt; do
  case $opt in
    b) build=$OPTARG ;;
    f) whole -f "$OPTARG"; frames=$OPTARG ;;
    m) whole -m "$OPTARG"; seconds=$((OPTARG * 60)) ;;
    s) whole -s "$OPTARG"; seconds=$OPTARG ;;
    x) xvfb=1 ;;
    *) usage ;;
  esac
done
[ $OPTIND -gt $# ] || usage

render=$build/nivra-render window=$build/bench/nivra-window-soak
for program in "$render" "$window"; do
  [ -x "$program" ] || { echo "soak: no $program; build first (cmake --build $build)" >&2; exit 1; }
done

# Qt wants a private runtime folder; give it one if the session has none.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# "VmRSS VmHWM" of a running process, in kB; nothing once it has ended.
memory() {
  awk '/^VmRSS:/ { r = $2 } /^VmHWM:/ { h = $2 } END { if (r != "") print r, h }' \
    "/proc/$1/status" 2>/dev/null || true
}

echo "soak: nivra-render, $frames frames of raw output to /dev/null"
"$render" --frames "$frames" --format raw --out /dev/null &
pid=$!
started=$SECONDS
sleep 1
early=$(memory $pid) last=$early
while kill -0 $pid 2>/dev/null; do
  now=$(memory $pid)
  [ -n "$now" ] && last=$now
  sleep 0.2
done
render_status=0
wait $pid || render_status=$?
render_time=$((SECONDS - started))
echo "soak: nivra-render ended with status $render_status after about $render_time s"
echo "soak: nivra-render at 1 s: VmRSS ${early% *} kB, VmHWM ${early#* } kB;" \
  "last sample: VmRSS ${last% *} kB, VmHWM ${last#* } kB"

if [ "$xvfb" = 1 ]; then
  platform=xcb
  run=(xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$window")
else
  platform=offscreen
  run=(env QT_QPA_PLATFORM=offscreen "$window")
fi
echo "soak: the window's animation on $platform for $seconds s"
window_status=0
"${run[@]}" --seconds "$seconds" --every 30 | tee "$scratch/window.log" || window_status=$?

# The window's log lines read "at T s: frames N, VmRSS R kB, VmHWM H kB": the value
# after `key` on the first or the last of them.
logged() {
  awk -v which="$1" -v key="$2" '/^at / {
      for (i = 1; i < NF; i++) if ($i == key) v = $(i + 1)
      if (which == "first") exit
    } END { sub(",", "", v); print v }' "$scratch/window.log"
}
first_hwm=$(logged first VmHWM) last_hwm=$(logged last VmHWM) window_frames=$(logged last frames)

row() { # name frames early-kB end-kB status
  local growth=-
  [[ -n $3 && -n $4 ]] && growth=$(printf '%+d kB' $(($4 - $3)))
  printf '%-22s %10s %16s %16s %10s %8s\n' "$1" "$2" "${3:--} kB" "${4:--} kB" "$growth" "$5"
}
echo
printf '%-22s %10s %16s %16s %10s %8s\n' run frames "peak RSS early" "peak RSS at end" growth status
row nivra-render "$frames" "${early#* }" "${last#* }" "$render_status"
row "window ($platform)" "${window_frames:--}" "$first_hwm" "$last_hwm" "$window_status"
[ "$render_status" = 0 ] && [ "$window_status" = 0 ]
