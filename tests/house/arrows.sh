#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The arrows between the folders run one way: from the front ends to the control and on
# to the core. Every quoted include of a folder must be found in the folder itself or in
# a folder it may use, and the core and the control name no toolkit's header. Then the
# core and the control are built on their own, from a project that holds nothing else,
# so nothing they need can come from a front end.
#
#   tests/house/arrows.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
src=$1 scratch=$2

# What each folder may include from, besides itself and the folders above it within
# its room (a platform's shared files sit at the room's top). A file generated at
# configure time (version.rc from version.rc.in) counts as its template.
declare -A uses=(
  [core]="core"
  [control]="core"
  [linux]="linux/window linux/saver control core"
  [linux/window]="control core"
  [linux/saver]="control core"
  [windows]="control core"
  [windows/window]="windows control core"
  [windows/saver]="windows control core"
  [render]="core"
  [web/page]="control core"
  [web/window]="web/page control core"
  [web/saver]="web/page control core"
  [web/still]="web/page control core"
  [assets]="core"
)
status=0
while IFS=: read -r file line include; do
  name=${include#*\"}
  name=${name%%\"*}
  here=$(dirname "$file")
  room=${here#"$src"/}
  while [ -z "${uses[$room]+set}" ] && [ "$room" != . ] && [ "${room%/*}" != "$room" ]; do room=${room%/*}; done
  [ -n "${uses[$room]+set}" ] || continue
  found=
  for root in "$here" ${uses[$room]}; do
    [ "$root" = "$here" ] || root=$src/$root
    if [ -f "$root/$name" ] || [ -f "$root/$name.in" ]; then
      found=$root
      break
    fi
  done
  if [ -z "$found" ]; then
    echo "FAIL: ${file#"$src"/}:$line includes \"$name\", which $room/ may not reach (it may use: ${uses[$room]})"
    status=1
  fi
done < <(for top in core control linux windows render web assets; do
  [ -d "$src/$top" ] && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src/$top" \
    --include='*.h' --include='*.cpp' --include='*.rc' --include='*.rc.in'
done)

# The core and the control: the standard library only.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]*|xcb/[^>]*|X11/[^>]*|windows\.h|emscripten[^>]*|unistd\.h|sys/[^>]*)>' \
    "$src/core" "$src/control"; then
  echo "FAIL: the core or the control names a platform's header (above)"
  status=1
fi

# Built alone: a project of the core and the control, and nothing else.
rm -rf "$scratch"
mkdir -p "$scratch"
cat >"$scratch/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(house LANGUAGES CXX)
add_subdirectory("$src/core" core)
add_subdirectory("$src/control" control)
CMAKE
if ! cmake -S "$scratch" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release >"$scratch/log" 2>&1 ||
  ! cmake --build "$scratch/build" -j "$(nproc)" >>"$scratch/log" 2>&1; then
  cat "$scratch/log"
  echo "FAIL: the core and the control do not build on their own"
  status=1
fi
[ $status -eq 0 ] && echo "the arrows run one way; the core and the control build on their own"
exit $status
