#!/bin/sh
# SPDX-License-Identifier: MIT
# Counts with callgrind what a frame costs in instructions at device pixel ratios 1, 2
# and 3 (offscreen): the window's animation loop, the core alone on the same frames,
# and the window's own share of the loop, which is the loop less the core's frames
# (their Grow, less the event processing inside it) and showing a frame (Receive).
#
#   bench/window-instructions.sh [build/release/bench/nivra-window-bench]
set -eu
bench=${1:-build/release/bench/nivra-window-bench}
command -v valgrind >/dev/null || { echo "window-instructions: needs valgrind" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_RUNTIME_DIR="$folder" QT_QPA_PLATFORM=offscreen
printf '%-5s  %-18s  %-18s  %-18s  %s\n' ratio "window loop" "core alone" "window's own" "of it showing"
for ratio in 1 2 3; do
    # One iteration of each benchmark: under callgrind it outlasts the minimum time.
    valgrind --tool=callgrind --callgrind-out-file="$folder/out" "$bench" --ratio=$ratio \
        --benchmark_repetitions=1 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --tree=caller "$folder/out" | tr -d , |
        sed 's/([ 0-9.]*%)//' | awk -v ratio=$ratio '
        # A function line ("*") follows the lines of its callers ("<"), each with its count.
        $2 == "<" { caller[++n] = $0; next }
        $2 == "*" {
            if ($3 ~ /^[?]+:RunAnimation\(\)$/) loop = $1
            if ($3 ~ /:HandlePendingEvents\(\)$/) pump = $1
            # Receive is reached through the thunk of its interface (non-virtual thunk to ...).
            if ($0 ~ /[: ]ClientSurface::Receive\(/) shown = $1
            if ($3 ~ /:FLClass::Grow\(\)$/)
                for (i = 1; i <= n; ++i) {
                    split(caller[i], f, " ")
                    count = f[length(f) - 1]; gsub(/[()x]/, "", count)
                    if (caller[i] ~ /RunAnimation\(\)/) { grown = f[1]; frames = count }
                    if (caller[i] ~ /::Core\(/) { core = f[1]; coreFrames = count }
                }
        }
        { n = 0 }
        END {
            own = loop - (grown - pump)
            printf "%-5s  %-18s  %-18s  %-18s  %s\n", ratio,
                sprintf("%.0f", loop / frames), sprintf("%.0f", core / coreFrames),
                sprintf("%.0f", own / frames), sprintf("%.0f", shown / frames)
        }'
done
