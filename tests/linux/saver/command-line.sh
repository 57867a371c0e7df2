#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen saver's command line through the real nivra, with no display at all:
# --help (or -help) lists the saver's options and wins over them, bad values are refused with
# one line and status 2, and a saver with no X server says so with status 1.
# Usage: command-line.sh NIVRA
set -u
nivra=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XSCREENSAVER_WINDOW timeout 10 "$nivra" "$@" \
    >"$tmp/out" 2>"$tmp/err"
  rc=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}
fail() {
  echo "FAIL: nivra $1: $2"
  echo "  status $rc; stdout: ${out:0:200}"
  echo "  stderr: $err"
  failures=$((failures + 1))
}

# -help as well, with one dash, as xscreensaver's own hacks take it.
for args in "--help" "-help" "--root --help" "-root -delay 5 -help" "--window-id 12 --scale 3 --help"; do
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ $rc -eq 0 ] && [ -z "$err" ] && [[ $out == "Usage: nivra"* ]] || fail "$args" "expected the usage, status 0"
  for option in --root "--window-id ID" "--display DISPLAY" "--delay MICROSECONDS" "--cycle SECONDS" "--seed S" "--scale N"; do
    [[ $out == *"  $option "* ]] || fail "$args" "the usage lacks $option"
  done
done

# Arguments | the complaint on standard error
refused=(
  "--root --delay|'--delay' needs a value"
  "--root --display|'--display' needs a value"
  "--root --delay 1e3|'--delay' takes microseconds from 0 to 10000000, not '1e3'"
  "--root --cycle -5|'--cycle' takes seconds from 0 to 86400, not '-5'"
  "--root --scale 4097|'--scale' takes a number from 0 to 4096, not '4097'"
  "--root --seed 4294967296|'--seed' takes a number from 0 to 4294967295, not '4294967296'"
  "--window-id 0xg|'--window-id' takes a window's id (decimal or 0x hex), not '0xg'"
  "--window-id 0|'--window-id' takes a window's id"
  "--root -style Fusion|unknown option for the saver '-style'"
  "--root glow.png|unexpected argument 'glow.png'"
  "--root --bogus|unknown option '--bogus'"
)
for case in "${refused[@]}"; do
  IFS='|' read -r args expected <<<"$case"
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ $rc -eq 2 ] && [ -z "$out" ] && [[ $err == *"$expected"* ]] && [ "$(wc -l <"$tmp/err")" -eq 1 ] ||
    fail "$args" "expected status 2 and one line with '$expected'"
done

# XSCREENSAVER_WINDOW alone asks for the saver; it must name a window.
XSCREENSAVER_WINDOW=nothing env -u DISPLAY "$nivra" >"$tmp/out" 2>"$tmp/err"
rc=$? out=$(cat "$tmp/out") err=$(cat "$tmp/err")
[ $rc -eq 2 ] && [[ $err == *"XSCREENSAVER_WINDOW is no window's id"* ]] || fail "(XSCREENSAVER_WINDOW=nothing)" "expected status 2"

for args in "--root" "--window-id 0x400001 --delay 0"; do
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ $rc -eq 1 ] && [[ $err == *"cannot connect to the X server"* ]] && [ "$(wc -l <"$tmp/err")" -eq 1 ] ||
    fail "$args" "expected status 1, cannot connect"
done

[ $failures -eq 0 ] && echo "all the saver's command lines answered as expected"
exit $((failures > 0))
