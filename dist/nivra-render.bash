# SPDX-License-Identifier: MIT
# bash completion for nivra-render                           -*- shell-script -*-

# shellcheck shell=bash disable=SC2034,SC2207
# words and cword are _init_completion's own, declared so they stay local; the words
# offered hold no spaces, so COMPREPLY=($(compgen …)) splits them as bash-completion does.
_nivra_render()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'png gif apng webp raw pam' -- "$cur"))
            return
            ;;
        --out)
            _filedir '@(png|gif|apng|webp|raw|pam)'
            return
            ;;
        --size | --frames | --seed | --skip | --fps | --loop | --jobs)
            return # a number
            ;;
        --help | --version)
            return
            ;;
    esac
    $split && return

    COMPREPLY=($(compgen -W '--size --frames --skip --seed --trace --intensity
        --format --out --fps --loop --jobs --help --version' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
} &&
    complete -F _nivra_render nivra-render

# ex: filetype=sh
