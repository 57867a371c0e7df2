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
status=0

# What each folder may include from, besides itself: its own root first.
declare -A uses=(
  [core]="core"
  [control]="control core"
  [linux]="linux/window linux/saver control core"
  [windows]="windows windows/window windows/saver control core"
  [render]="render core"
  [web]="web/page control core"
  [assets]="core"
)
for room in "${!uses[@]}"; do
  [ -d "$src/$room" ] || continue
  while IFS=: read -r file line include; do
    name=${include#*\"}
    name=${name%%\"*}
    here=$(dirname "$file")
    found=
    for root in "$here" ${uses[$room]}; do
      [ "$root" = "$here" ] || root=$src/$root
      if [ -f "$root/$name" ]; then
        found=$root
        break
      fi
    done
    if [ -z "$found" ]; then
      echo "FAIL: ${file#"$src"/}:$line includes \"$name\", which $room/ may not reach (it may use: ${uses[$room]})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src/$room" --include='*.h' --include='*.cpp' --include='*.rc' | sed -E 's/^([^:]+):([0-9]+):(.*)$/\1:\2:\3/')
done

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
