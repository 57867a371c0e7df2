#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installed tree (ROOT holds usr/...), from `cmake --install` or from the
# Debian package: every file where the desktop, the software centre, man and bash
# look for it, and each accepted by its own tool.
# Usage: layout.sh ROOT
set -u
root=$(cd "$1" && pwd)
id=example.velmo.nivra
share=$root/usr/share
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in usr/bin/nivra usr/bin/nivra-render; do
  [ -x "$root/$file" ] || fail "no program $file"
  # Found where the system keeps its libraries: no run path, as Debian's policy asks.
  paths=$(readelf -d "$root/$file" 2>&1 | grep -E 'R(UN)?PATH|Error')
  [ -z "$paths" ] || fail "$file carries $paths"
done

entry=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
appstreamcli validate --no-net "$metainfo" >"$tmp/validate" || { cat "$tmp/validate"; fail "appstreamcli refuses $metainfo"; }
grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
grep -qx "Exec=nivra" "$entry" || fail "the desktop entry does not start nivra"

# The icon at every size, each really of the size its folder says.
for size in 16 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x$size/apps/$id.png
  if [ ! -f "$icon" ]; then
    fail "no icon $icon"
  elif ! pngcheck "$icon" | grep -q "(${size}x$size,"; then
    fail "$icon is not ${size}x$size: $(pngcheck "$icon")"
  fi
done

# The software centre's catalogue, composed from the tree as a distribution does:
# the component must come through with its icons (composing drops it otherwise).
if appstreamcli compose --no-net --result-root="$tmp/catalogue" --origin=nivra "$root" >"$tmp/compose" 2>&1; then
  catalogue=$(zcat "$tmp/catalogue/usr/share/swcatalog/xml/nivra.xml.gz" 2>/dev/null)
  [[ $catalogue == *"<id>$id</id>"* ]] || { cat "$tmp/compose"; fail "compose dropped $id"; }
  [[ $catalogue == *'<icon type="cached" width="128" height="128">'* ]] || fail "compose made no 128 px icon"
  ! grep -qE '^ *[EW]: ' "$tmp/compose" || { cat "$tmp/compose"; fail "compose reports errors or warnings"; }
else
  cat "$tmp/compose"
  fail "appstreamcli compose fails"
fi

# Man pages: rendered as lintian renders them, without a warning, each naming its program.
for program in nivra nivra-render; do
  page=$share/man/man1/$program.1.gz
  if [ ! -f "$page" ]; then
    fail "no man page $page"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  [[ $text == *"$program - "* ]] || fail "$page has no NAME line for $program"
  [[ $text == *"--help"* && $text == *"--version"* ]] || fail "$page lists no options"
  # The sections of man-pages(7), in its order; the window's keys have their own.
  # nivra's keys and its screen saver have their own, and the saver's prose stands
  # under its heading, not in the window's description.
  wanted="NAME SYNOPSIS DESCRIPTION OPTIONS EXIT_STATUS EXAMPLES SEE_ALSO"
  [ "$program" = nivra ] && wanted="NAME SYNOPSIS DESCRIPTION KEYBOARD OPTIONS SCREEN_SAVER EXIT_STATUS EXAMPLES SEE_ALSO"
  sections=$(sed -n 's/^\([A-Z][A-Z ]*[A-Z]\)$/\1/p' <<<"$text" | tr ' ' _ | grep -xF -f <(tr ' ' '\n' <<<"$wanted") | paste -sd' ')
  [ "$sections" = "$wanted" ] || fail "$page has the sections '$sections', not '$wanted'"
  if [ "$program" = nivra ]; then
    # section NAME: its text, up to the next heading.
    section() { awk -v name="$1" '/^[A-Z][A-Z ]*[A-Z]$/ { inside = ($0 == name); next } inside' <<<"$text"; }
    description=$(section DESCRIPTION)
    saver=$(section "SCREEN SAVER" | tr -s ' \t\n' ' ')
    [[ $description != *saver* ]] || fail "$page speaks of the screen saver in DESCRIPTION"
    [[ $saver == *"The saver's options, and --help, take one dash or two"* ]] || fail "$page: SCREEN SAVER lacks the saver's options"
  fi
  # Every address comes out whole on a terminal of 60 to 100 columns: groff neither
  # hyphenates it nor breaks it, wherever the line ends.
  addresses=$(zcat "$page" | sed 's/\\[%:]//g' | grep -oE '<?https?://[^ >"]*>?' | sort -u)
  [ -n "$addresses" ] || fail "$page names no address"
  for width in 60 70 80 90 100; do
    shown=$(LC_ALL=C.UTF-8 MANWIDTH=$width man -l "$page" 2>/dev/null | col -b)
    while read -r address; do
      grep -qF -- "$address" <<<"$shown" || fail "$page breaks $address at $width columns"
    done <<<"$addresses"
  done
done

# The bash completions, loaded the way bash-completion loads them.
for program in nivra nivra-render; do
  completion=$share/bash-completion/completions/$program
  if [ -f "$completion" ]; then
    bash "$(dirname "$0")/completion.sh" "$share" "$root/usr/bin/$program" || fail "the completion of $program misbehaves"
  else
    fail "no bash completion $completion"
  fi
done

bash "$(dirname "$0")/../linux/saver/installed.sh" "$root" || fail "the screen saver is not installed for xscreensaver"

[ -s "$share/doc/nivra/copyright" ] || fail "no copyright file"
if gzip -t "$share/doc/nivra/changelog.gz" 2>/dev/null; then
  # One release everywhere: the programs, the metainfo and the changelog agree.
  version=$("$root/usr/bin/nivra" --version | sed -n '1s/^nivra //p')
  release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo" | head -1)
  changelog=$(zcat "$share/doc/nivra/changelog.gz")
  logged_version=$(sed -n '1s/^nivra (\([^)]*\)).*/\1/p' <<<"$changelog")
  logged_date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' <<<"$changelog" | head -1)" +%F)
  # The changelog is written by hand, everything else follows project(VERSION).
  [ "$logged_version" = "$version" ] ||
    fail "dist/changelog: its last entry is $logged_version, not the project's version $version (CMakeLists.txt); add an entry for $version"
  [ "$release" = "$version $logged_date" ] ||
    fail "release $version of $logged_date (dist/changelog): the metainfo says '$release'"
  render_version=$("$root/usr/bin/nivra-render" --version | sed -n '1s/^nivra-render //p')
  [ "$render_version" = "$version" ] || fail "nivra-render says version $render_version, nivra $version"
else
  fail "no compressed changelog"
fi

[ $failures -eq 0 ] && echo "the installed tree holds everything where it belongs"
exit $((failures > 0))
