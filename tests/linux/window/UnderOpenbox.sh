#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command on the X display of DISPLAY under a real window manager, openbox,
# which is waited for (at most 10 s: until it names itself on the root window) and
# stopped when the command ends, whose exit status this passes on.
set -eu
openbox=$1
shift
pid=
stop() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    return 0
}
trap stop EXIT
trap 'exit 130' INT TERM
"$openbox" --sm-disable --config-file /dev/null >/dev/null 2>&1 &
pid=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "UnderOpenbox.sh: openbox did not start on $DISPLAY" >&2
        exit 1
    fi
    sleep 0.1
done
status=0
"$@" || status=$?
exit "$status"
