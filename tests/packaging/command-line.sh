#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nivra's command line, through the real program and with no display at all:
# --help and --version answer on standard output, Qt's own options pass with their
# values, anything else is refused with one line and status 2.
# Usage: command-line.sh NIVRA VERSION
set -u
nivra=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# run ARGS...: sets rc, out and err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$nivra" "$@" \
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

# Arguments | what standard output starts with
answers=(
  "--help|Usage: nivra [OPTION]..."
  "--version|nivra $version"
  "-platform offscreen --version|nivra $version"
  "--platform offscreen -style Fusion --qwindowtitle x --help|Usage: nivra"
  "--style=Fusion -reverse --widgetcount --version|nivra $version"
  "-qwindowtitle --help --version|nivra $version"
  "--help --bogus|Usage: nivra"
)
for case in "${answers[@]}"; do
  IFS='|' read -r args expected <<<"$case"
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ $rc -eq 0 ] && [[ $out == "$expected"* ]] && [ -z "$err" ] || fail "$args" "expected '$expected' on stdout, status 0"
done

run --version
[[ $out == *"Licence: MIT"* ]] || fail --version "names no licence"

# Arguments | the complaint on standard error
refused=(
  "--bogus|nivra: unknown option '--bogus'; try 'nivra --help'"
  "-h|unknown option '-h'"
  "--help=yes|unknown option '--help=yes'"
  "-platformx offscreen|unknown option '-platformx'"
  "---platform offscreen|unknown option '---platform'"
  "glow.png|unexpected argument 'glow.png'"
  "-platform|'-platform' needs a value"
  "--platform offscreen --display|'--display' needs a value"
  "--bogus --help|unknown option '--bogus'"
)
for case in "${refused[@]}"; do
  IFS='|' read -r args expected <<<"$case"
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ $rc -eq 2 ] && [ -z "$out" ] && [[ $err == *"$expected"* ]] && [ "$(wc -l <"$tmp/err")" -eq 1 ] ||
    fail "$args" "expected status 2 and one line with '$expected'"
done

run
[ $rc -eq 1 ] && [[ $err == *"no display found"* ]] || fail "(nothing)" "expected status 1, no display found"

# An answer that cannot be written is a failure, not a success.
env -u DISPLAY "$nivra" --help >/dev/full 2>"$tmp/err"
rc=$? out='' err=$(cat "$tmp/err")
[ $rc -eq 1 ] && [ "$err" = "nivra: cannot write to standard output: No space left on device" ] ||
  fail "--help >/dev/full" "expected status 1 and the system's reason"

[ $failures -eq 0 ] && echo "all command lines answered as expected"
exit $((failures > 0))
