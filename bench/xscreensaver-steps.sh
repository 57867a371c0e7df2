#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long the real xscreensaver daemon takes for its own steps with nivra as its hack:
# from -activate until `nivra --root` runs, and from -deactivate until it has ended,
# on a private Xvfb, RUNS times; the median and the slowest of each. The test
# (saver_xscreensaver) checks only that the steps happen.
# Usage: bench/xscreensaver-steps.sh [-r RUNS] [-n NIVRA]
# (after a `./dev test` or `./dev bench` build; as root the daemon runs as nobody,
# since it starts no hack as root).
set -euo pipefail
runs=10
nivra=$(dirname "$0")/../build/release/nivra
while getopts r:n: opt; do
  case $opt in
    r) runs=$OPTARG ;;
    n) nivra=$OPTARG ;;
    *) sed -n '3,9s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
[ -x "$nivra" ] || { echo "xscreensaver-steps: no $nivra; build first (./dev test)" >&2; exit 1; }
command -v xscreensaver >/dev/null || { echo "xscreensaver-steps: no xscreensaver" >&2; exit 1; }

home=$(mktemp -d)
cp "$nivra" "$home/nivra" # where the daemon's user can reach it
printf 'mode:\t\tone\nselected:\t0\ntimeout:\t1:00:00\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\nprograms:\t%s --root\t\\n\n' \
  "$home/nivra" >"$home/.xscreensaver"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
exec {fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r -u "$fd" _ xvfb
read -r -u "$fd" display
daemon=
trap 'kill $daemon $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
export DISPLAY=:$display HOME=$home
"${as[@]}" env HOME="$home" DISPLAY=":$display" PATH=/usr/bin:/bin xscreensaver --no-splash >/dev/null 2>&1 &
daemon=$!
until xscreensaver-command -version >/dev/null 2>&1; do sleep 0.05; done

now() { date +%s%N; }
hack() { pgrep -f -x "$home/nivra --root" >/dev/null; }
# Milliseconds until the condition holds (at most 30 s).
until_() {
  local start end
  start=$(now)
  for _ in $(seq 30000); do "$@" && break; sleep 0.001; done
  end=$(now)
  echo $(((end - start) / 1000000))
}
gone() { ! hack; }
up=() down=()
for _ in $(seq "$runs"); do
  xscreensaver-command -activate >/dev/null
  up+=("$(until_ hack)")
  xscreensaver-command -deactivate >/dev/null
  down+=("$(until_ gone)")
done
summary() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "median %5d ms   slowest %5d ms", v[int((NR + 1) / 2)], v[NR] }'; }
echo "-activate until the hack runs:     $(summary "${up[@]}")  ($runs runs)"
echo "-deactivate until it has ended:    $(summary "${down[@]}")"
