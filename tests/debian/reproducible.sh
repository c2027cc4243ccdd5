#!/usr/bin/env bash
# Two packages of one commit are byte for byte the same. By default the build
# tree is packaged twice, each time installed afresh into its own folder a
# second apart (so file times, the order of entries and compression show);
# with "rebuild" the second package comes from a second, fresh Release build
# of the same sources in another folder (compiler output and paths show too;
# that takes a whole build, too long for the test run on two cores). Where
# they differ, the members that differ are named. It also checks that a build
# configured without options does not turn warnings into errors.
#
#   reproducible.sh BUILD_DIR SOURCE_DIR VERSION [rebuild]
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing, or the build
# tree is not a Release build: only those are packaged for users).
set -uo pipefail

build=$(cd "${1:?usage: reproducible.sh BUILD_DIR SOURCE_DIR VERSION}" && pwd)
source=$(cd "${2:?}" && pwd)
version=${3:?}
rebuild=${4:-}

for tool in cpack dpkg-deb sha256sum; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
cache=$build/CMakeCache.txt
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
[ "$(setting CMAKE_BUILD_TYPE)" = Release ] || { echo "SKIPPED: not a Release build"; exit 77; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
deb=quorvane_${version}_amd64.deb

package() { # BUILD_DIR OUT_DIR
  mkdir -p "$2"
  (cd "$2" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2") >"$2.log" 2>&1 ||
    { cat "$2.log"; fail "cpack failed in $1"; }
  [ -f "$2/$deb" ] || fail "no $deb from $1"
}

package "$build" "$scratch/first"

# The second package: of a second build with the same generator, compiler
# and the options the package depends on, nothing else (no tests, no
# benchmarks); or of this build tree again.
second=$scratch/second-build
options=(-G "$(setting CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF
  -DCMAKE_CXX_COMPILER="$(setting CMAKE_CXX_COMPILER)"
  -DQUORVANE_PHONE_FASTPATH="$(setting QUORVANE_PHONE_FASTPATH)"
  -DQUORVANE_SCRAMBLE_KEY="$(setting QUORVANE_SCRAMBLE_KEY)")
launcher=$(setting CMAKE_CXX_COMPILER_LAUNCHER)
[ -n "$launcher" ] && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
cmake -S "$source" -B "$second" "${options[@]}" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "the second build did not configure"; }
# Configured as a packager would, without asking for anything: warnings are
# not errors by default (a newer compiler may warn of more).
grep -qx 'QUORVANE_WERROR:BOOL=OFF' "$second/CMakeCache.txt" || fail "QUORVANE_WERROR is not OFF by default"
if [ "$rebuild" = rebuild ]; then
  cmake --build "$second" -j "$(nproc)" >"$scratch/build.log" 2>&1 ||
    { tail -n 50 "$scratch/build.log"; fail "the second build failed"; }
  package "$second" "$scratch/again"
else
  sleep 1
  package "$build" "$scratch/again"
fi

first_sum=$(sha256sum <"$scratch/first/$deb" | cut -d' ' -f1)
again_sum=$(sha256sum <"$scratch/again/$deb" | cut -d' ' -f1)
echo "first package:  $first_sum  $deb"
echo "second package: $again_sum  $deb${rebuild:+ (of a second build)}"
if [ "$first_sum" != "$again_sum" ]; then
  for name in first again; do
    mkdir -p "$scratch/$name/x" && (cd "$scratch/$name/x" && ar x "../$deb" && mkdir data control &&
      tar -xf data.tar.* -C data && tar -xf control.tar.* -C control)
    (cd "$scratch/$name/x" && ar tv "../$deb" && tar -tvf data.tar.* && tar -tvf control.tar.*) >"$scratch/$name.list"
  done
  diff "$scratch/first.list" "$scratch/again.list" | head -n 20
  diff -rq "$scratch/first/x/data" "$scratch/again/x/data"
  diff -rq "$scratch/first/x/control" "$scratch/again/x/control"
  fail "the two packages differ (above: listings, then the files that differ)"
fi
echo "PASSED: the two packages are the same"
