#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under an X server (on-xvfb.sh): --help and --version answer without opening a
# window, and the window's WM_CLASS is the one the desktop entry names, so that
# launchers and docks match the running window to its entry.
# Usage: on-xvfb.sh -- window-x11.sh NIVRA DESKTOP_ENTRY
set -u
nivra=$1 entry=$2
export QT_QPA_PLATFORM=xcb
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for arg in --help --version; do
  timeout 30 "$nivra" "$arg" >/dev/null
  rc=$?
  [ $rc -eq 0 ] || fail "nivra $arg on a display: status $rc (a window that stays open gives 124)"
done
[ -z "$(xdotool search --name . 2>/dev/null)" ] || fail "a window is left on the screen"

"$nivra" &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^nivra$' | head -1)
if [ -z "$window" ]; then
  fail "the window did not appear"
else
  wm_class=$(xprop -id "$window" WM_CLASS)
  wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [ -n "$wanted" ] || fail "$entry has no StartupWMClass"
  # WM_CLASS(STRING) = "instance", "class": the entry matches the class.
  [[ $wm_class == *", \"$wanted\"" ]] || fail "WM_CLASS is $wm_class, the entry says $wanted"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

[ $failures -eq 0 ] && echo "window class and answers on X11 as expected"
exit $((failures > 0))
