#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of nivra or nivra-render, found the way bash-completion finds it
# in a data folder (XDG_DATA_DIRS): what it offers after each kind of word, and that it
# knows every option the program's --help lists.
# Usage: completion.sh SHARE_FOLDER PROGRAM (the installed nivra or nivra-render)
set -u
export XDG_DATA_DIRS=$1 BASH_COMPLETION_USER_DIR=/nonexistent
program=$2
name=$(basename "$program")
source /usr/share/bash-completion/bash_completion
__load_completion "$name" && complete -p "$name" >/dev/null 2>&1 ||
  { echo "FAIL: bash-completion finds no completion for $name under $1"; exit 1; }
failures=0

# complete WORDS...: what bash offers for the last word, sorted, one line.
complete_line() {
  COMP_WORDS=("$name" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$name" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$function" "$name" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

cd "$(mktemp -d)" || exit 1
mkdir frames && touch glow.png glow.pam glow.gif glow.apng glow.webp notes.txt dark.qss
# Words (the last one being completed, '' for a new word) | what is offered
render_cases=(
  "--f|--format --fps --frames"
  "--l|--loop"
  "--s|--seed --size --skip"
  "--tr|--trace"
  "--format ''|apng gif pam png raw webp"
  "--format a|apng"
  "--format p|pam png"
  "--format=r|raw"
  "--frames ''|"
  "--skip ''|"
  "--jobs ''|"
  "--fps ''|"
  "--loop ''|"
  "--out ''|frames/ glow.apng glow.gif glow.pam glow.png glow.webp"
  "--out g|glow.apng glow.gif glow.pam glow.png glow.webp"
  "--trace --out glow.png --i|--intensity"
)
nivra_cases=(
  "--r|--reverse --root"
  "--s|--scale --seed --session --style --stylesheet --sync"
  "-pl|-platform -platformpluginpath -platformtheme -plugin"
  "--platform ''|offscreen wayland xcb"
  "-platform w|wayland"
  "-style ''|Fusion Windows"
  "--stylesheet ''|dark.qss frames/"
  "-qwindowicon g|glow.png"
  "--window-id ''|"
  "--delay ''|"
  "-display ''|"
  "--root --sc|--scale"
)
if [ "$name" = nivra ]; then cases=("${nivra_cases[@]}"); else cases=("${render_cases[@]}"); fi
argv=() # each case's words, unquoted by eval
for case in "${cases[@]}"; do
  IFS='|' read -r words expected <<<"$case"
  eval "argv=($words)"
  got=$(complete_line "${argv[@]}")
  # _filedir marks folders with a trailing slash only through compopt; add it here.
  got=$(for w in $got; do [ -d "$w" ] && echo "$w/" || echo "$w"; done | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || { echo "FAIL: $name $words<TAB> offers '$got', not '$expected'"; failures=$((failures + 1)); }
done

# Every option at the start of a line of --help is offered after "-", as it is written.
offered=" $(complete_line -) "
for option in $("$program" --help | grep -oE '^ +--?[a-z-]+' | tr -d ' ' | sort -u); do
  [[ $offered == *" $option "* ]] || { echo "FAIL: --help lists $option, the completion does not"; failures=$((failures + 1)); }
done

[ $failures -eq 0 ] && echo "the completion offers what it should"
exit $((failures > 0))
