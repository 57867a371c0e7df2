#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command as a client of a private, headless Weston: Weston gets its own
# runtime folder and socket, is waited for (at most 30 s) and is stopped when the
# command ends, whose exit status this passes on. It renders its output in memory and
# lets its clients take screenshots of it (--debug), so a test can read back what the
# compositor shows. NIVRA_WESTON_SCALE gives its output a scale (1 unless set), which
# the client takes as its device pixel ratio. NIVRA_WESTON_BACKEND=x11 runs it on its X11
# backend instead, as a window of 800 x 600 on the X server of DISPLAY, into which
# xdotool can move and click the pointer; the client gets that display as
# NIVRA_WESTON_X_DISPLAY.
set -eu
weston=$1
shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
pid=
stop() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$runtime"
}
trap stop EXIT
trap 'exit 130' INT TERM
# No animations: a window shows as its client painted it from its first frame on.
cat >"$runtime/weston.ini" <<'INI'
[shell]
startup-animation=none
animation=none
close-animation=none
focus-animation=none
panel-position=none
INI
backend=headless-backend.so
x11=
if [ "${NIVRA_WESTON_BACKEND:-headless}" = x11 ]; then
    backend="x11-backend.so --width=800 --height=600"
    x11=${DISPLAY:?the X11 backend needs DISPLAY}
fi
# shellcheck disable=SC2086 # the backend's options are words of their own
XDG_RUNTIME_DIR=$runtime "$weston" --backend=$backend --use-pixman --debug \
    --socket=wayland-nivra --shell=desktop-shell.so --config="$runtime/weston.ini" \
    --idle-time=0 --scale="${NIVRA_WESTON_SCALE:-1}" --log="$runtime/weston.log" &
pid=$!
tries=0
until [ -S "$runtime/wayland-nivra" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
        echo "OnWeston: Weston did not start; its log:" >&2
        cat "$runtime/weston.log" >&2 || true
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
# Under the sanitizers, allocations are unwound in full: the frames of Mesa's driver,
# built without frame pointers, would otherwise end the stack before the library that
# names it (see .ci/lsan.supp). Builds without the sanitizers ignore the variable.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export ASAN_OPTIONS
status=0
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-nivra QT_QPA_PLATFORM=wayland NIVRA_WESTON_X_DISPLAY=$x11 \
    "$@" || status=$?
exit "$status"
