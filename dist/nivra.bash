# SPDX-License-Identifier: MIT
# bash completion for nivra                                  -*- shell-script -*-

# shellcheck shell=bash disable=SC2034,SC2207
# words and cword are _init_completion's own, declared so they stay local; the words
# offered hold no spaces, so COMPREPLY=($(compgen …)) splits them as bash-completion does.
_nivra()
{
    local cur prev words cword split
    _init_completion -s || return

    # Every option takes one dash or two: looked up here with one.
    local option=$prev
    [[ $option == --?* ]] && option=${option#-}
    case $option in
        -platform)
            COMPREPLY=($(compgen -W 'xcb wayland offscreen' -- "$cur"))
            return
            ;;
        -style)
            COMPREPLY=($(compgen -W 'Fusion Windows' -- "$cur"))
            return
            ;;
        -stylesheet)
            _filedir qss
            return
            ;;
        -qwindowicon | -icon)
            _filedir '@(png|svg|ico|xpm)'
            return
            ;;
        -platformpluginpath)
            _filedir -d
            return
            ;;
        -platformtheme | -plugin | -display | -qwindowgeometry | -geometry | -qwindowtitle | -title | -name | \
            -session | -window-id | -delay | -cycle | -seed | -scale)
            return # a name or a number
            ;;
        -help | -version)
            return
            ;;
    esac
    $split && return

    local qt='-platform -platformpluginpath -platformtheme -plugin -display -qwindowgeometry -geometry
        -qwindowtitle -title -qwindowicon -icon -name -session -style -stylesheet -reverse -widgetcount
        -nograb -dograb -sync'
    [[ $cur == --* ]] && qt=$(printf -- '-%s ' $qt)
    COMPREPLY=($(compgen -W "--help --version --root --window-id --display --delay --cycle --seed --scale $qt" -- "$cur"))
} &&
    complete -F _nivra nivra

# ex: filetype=sh
