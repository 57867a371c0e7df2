#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of nivra-render, found the way bash-completion finds it in a
# data folder (XDG_DATA_DIRS): what it offers after each kind of word, and that it
# knows every option the program's --help lists.
# Usage: completion.sh SHARE_FOLDER NIVRA_RENDER
set -u
export XDG_DATA_DIRS=$1 BASH_COMPLETION_USER_DIR=/nonexistent
render=$2
source /usr/share/bash-completion/bash_completion
__load_completion nivra-render && complete -p nivra-render >/dev/null 2>&1 ||
  { echo "FAIL: bash-completion finds no completion for nivra-render under $1"; exit 1; }
failures=0

# complete WORDS...: what bash offers for the last word, sorted, one line.
complete_line() {
  COMP_WORDS=(nivra-render "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p nivra-render | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$function" nivra-render "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

cd "$(mktemp -d)" || exit 1
mkdir frames && touch glow.png glow.pam glow.gif notes.txt
# Words (the last one being completed, '' for a new word) | what is offered
cases=(
  "--f|--format --fps --frames"
  "--s|--seed --size --skip"
  "--tr|--trace"
  "--format ''|gif pam png raw"
  "--format p|pam png"
  "--format=r|raw"
  "--frames ''|"
  "--skip ''|"
  "--jobs ''|"
  "--fps ''|"
  "--out ''|frames/ glow.gif glow.pam glow.png"
  "--out g|glow.gif glow.pam glow.png"
  "--trace --out glow.png --i|--intensity"
)
argv=() # each case's words, unquoted by eval
for case in "${cases[@]}"; do
  IFS='|' read -r words expected <<<"$case"
  eval "argv=($words)"
  got=$(complete_line "${argv[@]}")
  # _filedir marks folders with a trailing slash only through compopt; add it here.
  got=$(for w in $got; do [ -d "$w" ] && echo "$w/" || echo "$w"; done | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || { echo "FAIL: nivra-render $words<TAB> offers '$got', not '$expected'"; failures=$((failures + 1)); }
done

# Every option of --help is offered after "--".
offered=" $(complete_line --) "
for option in $("$render" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ' | sort -u); do
  [[ $offered == *" $option "* ]] || { echo "FAIL: --help lists $option, the completion does not"; failures=$((failures + 1)); }
done

[ $failures -eq 0 ] && echo "the completion offers what it should"
exit $((failures > 0))
