#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen saver's processor use at its default pacing: `nivra --root` on a private
# Xvfb of each size, the hack's and the X server's processor time (user and system,
# from /proc/PID/stat) over SECONDS after a warm-up, as a share of one core.
# Usage: bench/saver-cpu.sh [-s SECONDS] [-n NIVRA] [-- SAVER OPTIONS...]
# (after a `./dev test` or `./dev bench` build; SAVER OPTIONS default to none).
set -euo pipefail
seconds=30
nivra=$(dirname "$0")/../build/release/nivra
while getopts s:n: opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    n) nivra=$OPTARG ;;
    *) sed -n '3,7s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = -- ] && shift
[ -x "$nivra" ] || { echo "saver-cpu: no $nivra; build first (./dev test)" >&2; exit 1; }
tick=$(getconf CLK_TCK)

# Processor time of PID so far, in clock ticks: fields 14 and 15 of its stat line.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

measure() {
  local size=$1 fd display xvfb hack
  shift
  exec {fd}< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r -u "$fd" _ xvfb
  read -r -u "$fd" display
  hack=
  trap 'kill $hack $xvfb 2>/dev/null || true' RETURN
  DISPLAY=:$display "$nivra" --root "$@" &
  hack=$!
  sleep 3 # the glow grows and settles
  local h0 x0 h1 x1 t0 t1
  t0=$(date +%s.%N) h0=$(ticks $hack) x0=$(ticks $xvfb)
  sleep "$seconds"
  t1=$(date +%s.%N) h1=$(ticks $hack) x1=$(ticks $xvfb)
  awk -v s="$size" -v t="$t1 - $t0" -v h=$((h1 - h0)) -v x=$((x1 - x0)) -v tick="$tick" '
    BEGIN { split(t, a, " - "); wall = a[1] - a[2];
            printf "%-10s hack %5.1f %%   X server %5.1f %%   together %5.1f %% of a core (%.1f s)\n",
                   s, 100 * h / tick / wall, 100 * x / tick / wall, 100 * (h + x) / tick / wall, wall }'
  kill $hack $xvfb 2>/dev/null || true
  wait $hack $xvfb 2>/dev/null || true
}

for size in 1920x1080 3840x2160; do
  measure "$size" "$@"
done
