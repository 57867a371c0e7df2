#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package: its control fields, its files unpacked into a scratch
# root (dpkg -x) where they belong, stripped programs, the changelog and copyright
# as Debian policy wants them, and lintian with no error.
# Usage: deb.sh PACKAGE.deb VERSION
set -u
deb=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "nivra_${version}_$arch.deb" ] || fail "the package is named $(basename "$deb")"
[ "$(field Package)" = nivra ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# The window system plugins too: X11's (qt6-qpa-plugins) and Wayland's (qt6-wayland).
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-wayland; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done
[ "$(field Description | wc -l)" -ge 4 ] || fail "the description has no real long part"
[[ ", $(field Suggests)," == *", xscreensaver,"* ]] || fail "Suggests lacks xscreensaver: $(field Suggests)"
# The link opens the web page through xdg-open.
[[ ", $(field Recommends)," == *", xdg-utils,"* ]] || fail "Recommends lacks xdg-utils: $(field Recommends)"

# Everything belongs to root and is readable by all, as dpkg will install it.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print "FAIL: not root/root: " $0 } END { exit bad }' ||
  failures=$((failures + 1))

root=$tmp/root
dpkg -x "$deb" "$root"
bash "$(dirname "$0")/layout.sh" "$root" || fail "the unpacked package misses files"

completions=$(pkg-config --variable=completionsdir bash-completion)
for program in nivra nivra-render; do
  [ -f "$root$completions/$program" ] || fail "the completion of $program is not in bash-completion's $completions"
done

for program in nivra nivra-render; do
  readelf -S "$root/usr/bin/$program" | grep -qE '\.symtab|\.debug_|\.comment' && fail "$program is not stripped as dh_strip strips"
done

doc=$root/usr/share/doc/nivra
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
# gzip -9n: no file name, no time stamp, maximum compression (RFC 1952 header).
read -r id1 id2 method flags m1 m2 m3 m4 extra _ < <(od -An -tu1 -N10 "$doc/changelog.gz")
[ "$id1 $id2 $method" = "31 139 8" ] && [ $((flags & 8)) -eq 0 ] && [ "$m1$m2$m3$m4" = 0000 ] && [ "$extra" = 2 ] ||
  fail "the changelog is not compressed with gzip -9n"
zcat "$doc/changelog.gz" >"$tmp/changelog"
[ "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version" ] || fail "dist/changelog: its last entry is not the package's version $version"

# apt would install it here: every dependency is installed or in the archive.
apt-get -s -o Debug::NoLocking=1 install "$(realpath "$deb")" >"$tmp/apt" 2>&1 && grep -q '^Inst nivra ' "$tmp/apt" ||
  { cat "$tmp/apt"; fail "apt-get cannot install the package"; }

lintian --pedantic --display-info "$deb" >"$tmp/lintian" 2>&1
cat "$tmp/lintian"
errors=$(grep -c '^E: ' "$tmp/lintian")
[ "$errors" -eq 0 ] || fail "lintian reports $errors errors"

[ $failures -eq 0 ] && echo "the package is sound"
exit $((failures > 0))
