#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen saver on X servers it cannot use, through the real nivra: each gives one
# line on stderr naming the display it tried, and status 1. A display that nothing
# serves, given with --display or -display; a server that refuses the connection for
# a wrong or missing XAUTHORITY (libxcb's own "Invalid MIT-MAGIC-COOKIE-1 key" is said
# within that line, never on a line of its own); a screen the server does not have.
# Usage: start-up.sh NIVRA
set -u
nivra=$1
tmp=$(mktemp -d)
failures=0
xvfb=

cookie() { od -An -N16 -tx1 /dev/urandom | tr -d ' \n'; }
# The server takes every cookie of its file, whatever display the entry names.
good=$(cookie)
xauth -q -f "$tmp/server" add :0 MIT-MAGIC-COOKIE-1 "$good" 2>/dev/null
exec {fd}< <(Xvfb -displayfd 1 -auth "$tmp/server" -screen 0 320x240x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r -u "$fd" _ xvfb
read -r -u "$fd" display
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
xauth -q -f "$tmp/right" add ":$display" MIT-MAGIC-COOKIE-1 "$good" 2>/dev/null
xauth -q -f "$tmp/wrong" add ":$display" MIT-MAGIC-COOKIE-1 "$(cookie)" 2>/dev/null

# A display number that no server here has.
free=900
while [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done

run() {
  env -u XSCREENSAVER_WINDOW timeout 10 "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}
fail() {
  echo "FAIL: $1: $2"
  echo "  status $rc; stdout: ${out:0:200}"
  echo "  stderr: $err"
  failures=$((failures + 1))
}

# What is run | what its one line must hold (each |-separated part)
cases=(
  "env -u DISPLAY $nivra --root --display :$free|\":$free\"|DISPLAY (or --display) and XAUTHORITY"
  "env DISPLAY=:$display $nivra -root -display :$free|\":$free\"|DISPLAY (or --display) and XAUTHORITY"
  "env DISPLAY=:$display XAUTHORITY=$tmp/wrong $nivra --root|\":$display\"|(Invalid MIT-MAGIC-COOKIE-1 key)|DISPLAY (or --display) and XAUTHORITY"
  "env DISPLAY=:$display XAUTHORITY=$tmp/none $nivra --root|\":$display\"|DISPLAY (or --display) and XAUTHORITY"
  "env DISPLAY=:$display.5 XAUTHORITY=$tmp/right $nivra --root|\":$display.5\": it has no such screen"
)
for case in "${cases[@]}"; do
  IFS='|' read -ra parts <<<"$case"
  read -ra command <<<"${parts[0]}"
  run "${command[@]}"
  ok=1
  [ $rc -eq 1 ] && [ -z "$out" ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && [[ $err == "nivra: cannot connect to the X server "* ]] || ok=0
  for part in "${parts[@]:1}"; do
    [[ $err == *"$part"* ]] || ok=0
  done
  [ $ok -eq 1 ] || fail "${parts[0]}" "expected status 1 and one line with: ${parts[*]:1}"
done

# With the right cookie it gets through to the server, which has no such window.
run env DISPLAY=:$display XAUTHORITY=$tmp/right "$nivra" --window-id 0x7fffff0
[ $rc -eq 1 ] && [ "$err" = "nivra: there is no window 0x7fffff0" ] || fail "--window-id 0x7fffff0" "expected it to connect"

[ $failures -eq 0 ] && echo "the saver said which display it could not use, in one line"
exit $((failures > 0))
