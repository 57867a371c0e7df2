#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs nivra on the X display of DISPLAY with its accessibility on, on a session bus
# of its own with the AT-SPI bus, and reads it as a screen reader would (at-spi.py).
# Usage: on-xvfb.sh -- at-spi.sh NIVRA AT_SPI_BUS_LAUNCHER
set -u
if [ -z "${NIVRA_OWN_BUS:-}" ]; then
  NIVRA_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
nivra=$1 launcher=$2
here=$(dirname "$0")
runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime NO_AT_BRIDGE=0
"$launcher" --launch-immediately 2>/dev/null &
pids+=($!)
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$nivra" -platform xcb &
pids+=($!)
/usr/bin/python3 -W ignore::DeprecationWarning "$here/at-spi.py"
