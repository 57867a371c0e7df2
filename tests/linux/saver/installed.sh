#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the screen saver in an installed tree (ROOT holds usr/...): the hack where
# xscreensaver looks for it, the very nivra of usr/bin, its settings file well formed
# with the sliders for delay, cycle and scale, and its options in the man page.
# Usage: installed.sh ROOT
set -u
root=$(cd "$1" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

hack=$root/usr/libexec/xscreensaver/nivra
if [ ! -L "$hack" ]; then
  fail "no link $hack"
elif [ "$(readlink -f "$hack")" != "$root/usr/bin/nivra" ]; then
  fail "$hack leads to $(readlink -f "$hack"), not usr/bin/nivra"
elif [[ $(readlink "$hack") == /* ]]; then
  fail "$hack is an absolute link: $(readlink "$hack")"
fi

settings=$root/usr/share/xscreensaver/config/nivra.xml
if [ ! -f "$settings" ]; then
  fail "no settings file $settings"
else
  xmllint --noout "$settings" || fail "$settings is not well-formed XML"
  grep -q '<screensaver name="nivra"' "$settings" || fail "$settings names no nivra"
  grep -q '<command arg="--root"/>' "$settings" || fail "$settings does not start it with --root"
  for option in delay cycle scale; do
    grep -Eq "<number id=\"$option\" type=\"slider\" arg=\"--$option %\"" "$settings" ||
      fail "$settings has no slider for --$option"
  done
  # Every slider's default is what the program takes without the option.
  help=$("$root/usr/bin/nivra" --help)
  for pair in delay:16667 cycle:20 scale:0; do
    grep -A3 "<number id=\"${pair%%:*}\"" "$settings" | grep -q "default=\"${pair#*:}\"" ||
      fail "the $settings default of ${pair%%:*} is not ${pair#*:}"
  done
  [[ $help == *"--delay MICROSECONDS"*"(16667,"* && $help == *"--cycle SECONDS"*"(20;"* ]] ||
    fail "nivra --help does not give the defaults the settings file has"
fi

page=$root/usr/share/man/man1/nivra.1.gz
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
# shellcheck disable=SC2088 # the words the page prints, "~/.xscreensaver" among them
for word in --root --window-id --delay --cycle --seed --scale XSCREENSAVER_WINDOW "~/.xscreensaver"; do
  [[ $text == *"$word"* ]] || fail "the man page does not mention $word"
done

[ $failures -eq 0 ] && echo "the screen saver is installed for xscreensaver"
exit $((failures > 0))
