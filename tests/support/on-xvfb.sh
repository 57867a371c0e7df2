#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on an X server of its own: Xvfb picks a free display itself
# (-displayfd), so any number of these run side by side, each wanting the cookie
# that only its command holds. Stops the server when the command ends, and exits
# with the command's status.
# Usage: on-xvfb.sh [XVFB OPTION...] -- COMMAND [ARG...]
#   e.g. on-xvfb.sh -screen 0 1024x768x24 -- nivra_app_tests
set -u
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  options+=("$1")
  shift
done
[ $# -ge 2 ] || { echo "usage: on-xvfb.sh [XVFB OPTION...] -- COMMAND [ARG...]" >&2; exit 2; }
shift

dir=$(mktemp -d)
server='' command=''
stop() {
  [ -z "$command" ] || kill "$command" 2>/dev/null
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads every cookie of its -auth file whatever display it names; the
# client's file is written once the display is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$dir/server"
: >"$dir/client"
xauth -q -f "$dir/server" add :0 . "$cookie"
# -noreset: a server resets when its last client leaves, and one that connects just
# then (a test's second program after its first) is refused.
Xvfb -displayfd 3 -auth "$dir/server" -nolisten tcp -noreset "${options[@]}" 3>"$dir/display" 2>"$dir/log" &
server=$!
# The number is written once the server takes connections; a loaded machine may
# take seconds to get there.
for _ in $(seq 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "on-xvfb.sh: Xvfb ${options[*]} did not start within 30 s:" >&2
  sed 's/^/    /' "$dir/log" >&2
  exit 1
fi
display=:$(head -n 1 "$dir/display")
export DISPLAY=$display XAUTHORITY=$dir/client
xauth -q add "$display" . "$cookie"

# In the background, so that a signal (ctest's timeout) stops the command and the
# server rather than wait for them.
"$@" &
command=$!
wait "$command"
status=$?
command=''
exit "$status"
