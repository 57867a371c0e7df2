#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How the real nivra starts and ends on displays it cannot use, through the program
# itself: a display that cannot be reached or refuses it, a platform plugin that is
# missing or unknown, an X screen it cannot paint on. Each gives one line on standard
# error and its status (1, or 2 for a name given to -platform that is no platform), and
# never a signal (an abort leaves a core). And on a display it can use: -display names
# it, and the window destroyed by another X client ends the program at once.
# Usage: on-xvfb.sh -- start-up.sh NIVRA XCB_PLUGIN
#   (the X server of DISPLAY must want a cookie; XCB_PLUGIN is Qt's libqxcb.so)
set -u
nivra=$1 xcb_plugin=$2
tmp=$(mktemp -d)
chmod 700 "$tmp"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$tmp
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ENV... -- ARGS...: runs nivra with the environment changed; sets rc and err.
run() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  env -u QT_QPA_PLATFORM "${vars[@]}" timeout 30 "${program:-$nivra}" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  err=$(cat "$tmp/err")
}

# expect WHAT STATUS TEXT [NOT]: one line on standard error holding TEXT (and not NOT),
# nothing on standard output.
expect() {
  local what=$1 status=$2 text=$3 not=${4:-}
  if [ $rc -ne "$status" ] || [ -s "$tmp/out" ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] || [[ $err != "nivra: "*"$text"* ]] \
    || { [ -n "$not" ] && [[ $err == *"$not"* ]]; }; then
    fail "$what: expected status $status and one line with '$text'${not:+ and without '$not'}; got status $rc (a signal is 128 + N) and:"
    sed 's/^/    /' "$tmp/err" | head -20
  fi
}

# A display number no server has.
stale=77
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do stale=$((stale + 1)); done

# What is asked | the environment | the arguments | status | what the line says | what it must not
# (a private X server cannot help a Wayland client)
cases=(
  "a stale DISPLAY|-u WAYLAND_DISPLAY DISPLAY=:$stale||1|cannot open the X display \":$stale\""
  "no cookie for the server|-u WAYLAND_DISPLAY XAUTHORITY=/nonexistent||1|cannot open the X display \"$DISPLAY\""
  "a Wayland display that is not there|-u DISPLAY WAYLAND_DISPLAY=nosuch||1|the Wayland display \"nosuch\""
  "-platform wayland, not there|-u DISPLAY WAYLAND_DISPLAY=nosuch|-platform wayland|1|cannot open the Wayland display \"nosuch\"; check that WAYLAND_DISPLAY names a compositor's socket in XDG_RUNTIME_DIR, or use X11 with -platform xcb|xvfb-run"
  "-platform xcb without DISPLAY|-u DISPLAY -u WAYLAND_DISPLAY|-platform xcb|1|cannot open an X display (DISPLAY is not set)"
  "-display naming no server|-u DISPLAY -u WAYLAND_DISPLAY|--display :$stale|1|cannot open the X display \":$stale\""
  "-platform naming no platform|-u DISPLAY -u WAYLAND_DISPLAY|-platform nosuch|2|unknown platform 'nosuch' for -platform"
  "the same, with options|-u DISPLAY -u WAYLAND_DISPLAY|--platform nosuch:x=1|2|unknown platform 'nosuch' for -platform"
  "QT_QPA_PLATFORM naming no platform|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=nosuch||1|no platform plugin \"nosuch\""
  "a plugin that is not installed|-u DISPLAY WAYLAND_DISPLAY=nosuch|-platform wayland-xcomposite-egl|1|install qt6-wayland"
  "a scale factor of 0|QT_SCALE_FACTOR=0||2|QT_SCALE_FACTOR is '0'; it must be a positive number"
  "a negative scale factor|QT_SCALE_FACTOR=-1||2|QT_SCALE_FACTOR is '-1'; it must be a positive number"
  "a scale factor that is no number|QT_SCALE_FACTOR=abc||2|QT_SCALE_FACTOR is 'abc'; it must be a positive number"
)
for case in "${cases[@]}"; do
  IFS='|' read -r what vars args status text not <<<"$case"
  read -ra envs <<<"$vars"
  read -ra argv <<<"$args"
  run "${envs[@]}" -- "${argv[@]}"
  expect "$what" "$status" "$text" "$not"
done

# A scale factor of 2 works: the window opens at twice its size.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QT_SCALE_FACTOR=2 "$nivra" 2>"$tmp/err" &
pid=$!
window=$(timeout 10 xdotool search --sync --name '^nivra$' 2>/dev/null | head -1)
if [ -z "$window" ]; then
  fail "QT_SCALE_FACTOR=2: no window"
else
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  [ "$size" = 552x504 ] || fail "QT_SCALE_FACTOR=2: a window of $size, not 552x504"
  xdotool windowclose "$window"
fi
wait "$pid"
rc=$?
[ -z "$window" ] || [ $rc -eq 0 ] || fail "QT_SCALE_FACTOR=2: status $rc"

# A Wayland session on a system without Qt's Wayland plugin (qt6-wayland): nivra beside
# a qt.conf whose plugin folder holds the X11 one alone.
mkdir -p "$tmp/bare/plugins/platforms"
cp "$nivra" "$tmp/bare/"
cp "$xcb_plugin" "$tmp/bare/plugins/platforms/"
printf '[Paths]\nPlugins=%s\n' "$tmp/bare/plugins" >"$tmp/bare/qt.conf"
program=$tmp/bare/nivra run -u DISPLAY XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 --
expect "a Wayland session without the Wayland plugin" 1 "Qt's \"wayland\" platform plugin is not installed; install qt6-wayland"

# An X screen of 8 bits a pixel, as some VNC servers run: refused in one line.
Xvfb -displayfd 3 -screen 0 800x600x8 -nolisten tcp 3>"$tmp/eight" 2>/dev/null &
pids+=($!)
for _ in $(seq 300); do [ -s "$tmp/eight" ] && break; sleep 0.1; done
if [ -s "$tmp/eight" ]; then
  run -u WAYLAND_DISPLAY -u XAUTHORITY DISPLAY=":$(cat "$tmp/eight")" -- -platform xcb
  expect "an 8-bit X screen" 1 "has 8 bits a pixel"
else
  fail "Xvfb at depth 8 did not start"
fi

# Waits for nivra's window on DISPLAY; sets window.
find_window() {
  window=$(timeout 30 xdotool search --sync --name '^nivra$' 2>/dev/null | head -1)
}

# Clicks "+" (at 257, 8, 17 pixels square) and waits until the window's picture has
# changed five times: frames, not only the button's own look, are being shown.
start_animation() {
  local before now changes=0
  before=$(xwd -silent -id "$window" | md5sum)
  xdotool mousemove --window "$window" 265 16 click 1
  for _ in $(seq 400); do
    now=$(xwd -silent -id "$window" | md5sum)
    [ "$now" = "$before" ] || changes=$((changes + 1))
    [ $changes -ge 5 ] && return 0
    before=$now
    sleep 0.05
  done
  return 1
}

# -display (or --display) names the display when DISPLAY does not; the window, destroyed
# by another client, ends the program at once with status 0 and nothing said. Once
# idle, once in the middle of an animation.
for option in -display --display; do
  for moment in idle animating; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$nivra" "$option" "$DISPLAY" 2>"$tmp/err" &
    pid=$!
    find_window
    if [ -z "$window" ]; then
      fail "nivra $option $DISPLAY opened no window"
      kill "$pid"
      wait "$pid" 2>/dev/null
      continue
    fi
    if [ $moment = animating ] && ! start_animation; then
      fail "nivra $option: \"+\" clicked, the window's picture did not keep changing within 20 s"
    fi
    xdotool windowclose "$window"
    # At once, with a margin for a loaded machine.
    ended=no
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
      sleep 0.05
    done
    if [ $ended = no ]; then
      fail "nivra $option: the window destroyed while $moment, the program still runs 5 s later"
      kill "$pid"
    fi
    wait "$pid"
    rc=$?
    [ $ended = no ] || [ $rc -eq 0 ] || fail "nivra $option: the window destroyed while $moment, status $rc"
    [ ! -s "$tmp/err" ] || { fail "nivra $option: the window destroyed while $moment, it says:"; head -5 "$tmp/err"; }
  done
done

[ $failures -eq 0 ] && echo "nivra starts, or says in one line why not, and ends with its window"
exit $((failures > 0))
