#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a Wayland compositor (a headless weston of its own): the window's app_id is the
# desktop entry's id, and --help and --version answer without connecting at all.
# Usage: window-wayland.sh NIVRA DESKTOP_ENTRY
set -u
nivra=$1 entry=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
weston --backend=headless-backend.so --socket=nivra-test --idle-time=0 --no-config \
  >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
weston=$!
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/nivra-test" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/nivra-test" ] || { cat "$XDG_RUNTIME_DIR/weston.log"; echo "FAIL: weston did not start"; exit 1; }
export WAYLAND_DISPLAY=nivra-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
unset DISPLAY

for arg in --help --version; do
  timeout 30 "$nivra" "$arg" >/dev/null 2>"$XDG_RUNTIME_DIR/protocol"
  rc=$?
  [ $rc -eq 0 ] || fail "nivra $arg on Wayland: status $rc"
  ! grep -q 'wl_display@' "$XDG_RUNTIME_DIR/protocol" || fail "nivra $arg connected to the compositor"
done

# The protocol log shows what the window tells the compositor.
"$nivra" 2>"$XDG_RUNTIME_DIR/protocol" &
nivra_pid=$!
for _ in $(seq 300); do
  grep -q 'set_app_id' "$XDG_RUNTIME_DIR/protocol" && break
  sleep 0.1
done
kill "$nivra_pid" 2>/dev/null
wait "$nivra_pid" 2>/dev/null
app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)").*/\1/p' "$XDG_RUNTIME_DIR/protocol" | head -1)
wanted=$(basename "$entry" .desktop)
[ "$app_id" = "$wanted" ] || fail "app_id is '$app_id', the desktop entry is $wanted.desktop"

[ $failures -eq 0 ] && echo "app_id and answers on Wayland as expected"
exit $((failures > 0))
