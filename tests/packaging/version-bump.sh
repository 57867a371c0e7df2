#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bumping the version: in a scratch clone of the committed tree, project(VERSION) is
# raised by one in its last number, and everything that carries the version is built
# from it, at once: the Debian package (as ./dev package builds it, without its
# checks) and both Windows widths (the programs and their file tests only), through
# the tree's compiler cache. Then each must say the new version: nivra --version, the
# .deb's control file, the metainfo's release, nivra.exe's and nivra.scr's version
# records and manifests (read under Wine, by the tests that read the version expected
# from the build), the download's name. Only dist/changelog, which is written by hand,
# does not follow: its check must fail, and say so by naming the file.
# Usage: version-bump.sh [SCRATCH]   (run on an X server; SCRATCH is removed afterwards
# unless given)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -gt 0 ]; then
  scratch=$1
  rm -rf "$scratch"
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

src=$scratch/src
git clone -q --no-hardlinks "$repo" "$src"
old=$(sed -n 's/^project(nivra VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$old" ] || { echo "version-bump: no project(nivra VERSION ...) in CMakeLists.txt" >&2; exit 1; }
new=${old%.*}.$((${old##*.} + 1))
sed -i "s/^project(nivra VERSION $old /project(nivra VERSION $new /" "$src/CMakeLists.txt"
echo "version-bump: $old -> $new in $src"

# The three builds at once, each to a log of its own; a fresh Wine prefix beside them.
# They compile through the tree's compiler cache, which ./dev package and ./dev windows
# fill (see compiler_cache in ./dev): what the version does not reach is not compiled
# again, and what it reaches is, since the cache knows every header an object read.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export NIVRA_CCACHE_DIR=$repo/build/ccache
start=$(date +%s)
(cd "$src" && ./dev package-build) >"$scratch/linux.log" 2>&1 &
linux=$!
pids=()
for width in win32 win64; do
  (
    cd "$src"
    export CCACHE_DIR=$NIVRA_CCACHE_DIR CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
    cmake --preset "$width" -DNIVRA_WINEPREFIX="$WINEPREFIX" \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build --preset "$width" --target nivra nivra-scr nivra-zip nivra_exe_tests nivra_scr_tests
  ) >"$scratch/$width.log" 2>&1 &
  pids+=($!)
done
timeout 300 wineboot --init </dev/null >/dev/null 2>&1 || true
built=0
for pid in "$linux" "${pids[@]}"; do
  wait "$pid" || built=1
done
if [ "$built" -ne 0 ]; then
  tail -n 30 "$scratch"/*.log
  echo "version-bump: a build failed (logs in $scratch)" >&2
  exit 1
fi
echo "version-bump: built the package and both widths in $(($(date +%s) - start)) s"

# The Linux side.
b=$src/build/package
said=$("$b/nivra" --version | head -1)
[ "$said" = "nivra $new" ] || fail "nivra --version says '$said'"
deb=$b/nivra_${new}_$(dpkg --print-architecture).deb
if [ -f "$deb" ]; then
  [ "$(dpkg-deb -f "$deb" Version)" = "$new" ] || fail "the package's Version is $(dpkg-deb -f "$deb" Version)"
  root=$scratch/root
  dpkg -x "$deb" "$root"
  release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/usr/share/metainfo/example.velmo.nivra.metainfo.xml" | head -1)
  [ "$release" = "$new" ] || fail "the metainfo's release is '$release'"
  # The installed tree's check: the changelog, and nothing else, must fail, by name.
  if bash "$src/tests/packaging/layout.sh" "$root" >"$scratch/layout.log" 2>&1; then
    fail "the installed tree's check passes with a changelog that still ends at $old"
  fi
  grep -q '^FAIL: dist/changelog: ' "$scratch/layout.log" || fail "no failure names dist/changelog: $(grep '^FAIL' "$scratch/layout.log")"
  others=$(grep '^FAIL' "$scratch/layout.log" | grep -v '^FAIL: dist/changelog: ' || true)
  [ -z "$others" ] || fail "other checks fail as well: $others"
  sed -n 's/^FAIL: \(dist\/changelog: .*\)/version-bump: as it should, the changelog check says: \1/p' "$scratch/layout.log"
else
  fail "no package $deb"
fi

# The Windows side, the records read as Windows reads them.
for width in win32 win64; do
  w=$src/build/$width
  [ -f "$w/nivra-$new-$width.zip" ] || fail "no download nivra-$new-$width.zip"
  grep -aq "name=\"Velmo.Nivra\" version=\"$new\"" "$w/nivra.exe" || fail "$width: nivra.exe's manifest is not of $new"
  for run in "nivra_exe_tests.exe --gtest_filter=NivraExeFile.VersionRecordAndManifest" \
    "nivra_scr_tests.exe --gtest_filter=NivraScrFile.ItsOwnVersionRecordAndNivraExesIcon"; do
    # shellcheck disable=SC2086 # the test's name and its filter are two words
    if ! (cd "$w" && wine tests/$run) >"$scratch/$width-test.log" 2>&1 ||
      ! grep -q '^\[  PASSED  \] 1 test' "$scratch/$width-test.log"; then
      cat "$scratch/$width-test.log"
      fail "$width: ${run%% *} does not find $new in the records"
    fi
  done
done
wineserver -k || true

if [ "$failures" -ne 0 ]; then
  echo "version-bump: $failures checks failed (the builds are in $scratch)" >&2
  exit 1
fi
echo "version-bump: every program, record and file follows $new but the changelog, whose check names dist/changelog"
