#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen saver ends with status 0, and says nothing, when its X server goes away
# under it: `nivra --root` on a private Xvfb that is then killed.
# Usage: server-gone.sh NIVRA
set -u
nivra=$1
tmp=$(mktemp -d)
exec {fd}< <(Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r -u "$fd" _ xvfb
read -r -u "$fd" display
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
DISPLAY=:$display "$nivra" --root 2>"$tmp/err" &
hack=$!
sleep 1
kill -0 $hack 2>/dev/null || { echo "FAIL: nivra --root did not run: $(cat "$tmp/err")"; exit 1; }
kill -KILL $xvfb
for _ in $(seq 300); do
  kill -0 $hack 2>/dev/null || break
  sleep 0.01
done
if kill -0 $hack 2>/dev/null; then
  kill -KILL $hack
  echo "FAIL: nivra runs on 3 s after its X server went"
  exit 1
fi
wait $hack
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: nivra ended with status $rc when its X server went"; exit 1; }
[ ! -s "$tmp/err" ] || { echo "FAIL: nivra said: $(cat "$tmp/err")"; exit 1; }
echo "the saver ended with status 0 when its X server went"
