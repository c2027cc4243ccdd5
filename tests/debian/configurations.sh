#!/usr/bin/env bash
# The build as a packager or a new user configures it, without compiling:
#  - every "cmake -S ..." line of the README configures as written;
#  - "cmake -S . -B DIR" with nothing else is a Release build of both programs;
#  - QUORVANE_BUILD_WINDOW=OFF configures the companion alone with Qt hidden
#    from CMake, without the window, the tests or the window's files;
#  - every build type but Debug takes the hardening flags.
#
#   configurations.sh SOURCE_DIR
#
# Exit status: 0 passed, 1 failed.
set -uo pipefail

source=$(cd "${1:?usage: configurations.sh SOURCE_DIR}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

fail() {
  echo "FAILED: $*"
  failed=1
}

configure() { # DIR ARGUMENTS... : configures from the source folder, as the README's lines run
  local dir=$1
  shift
  if ! (cd "$source" && cmake -S . -B "$dir" "$@") >"$dir.log" 2>&1; then
    fail "cmake -S . -B $(basename "$dir") $*: did not configure"
    sed 's/^/  /' "$dir.log" | tail -n 20
    return 1
  fi
}

setting() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# Flags that compile the companion's main(), whatever the generator.
compile_flags() {
  if [ -f "$1/build.ninja" ]; then
    awk '/^build src\/cli\/CMakeFiles\/quorvane-cli.dir\/main.cpp.o:/ { found = 1 } found && /FLAGS|DEFINES/ { print } found && /^$/ { exit }' "$1/build.ninja"
  else
    cat "$1/src/cli/CMakeFiles/quorvane-cli.dir/flags.make"
  fi
}

hardened() { compile_flags "$1" | grep -q -- '-fstack-protector-strong'; }

has_target() { # DIR TARGET
  if [ -f "$1/build.ninja" ]; then
    grep -q "^build $2: phony" "$1/build.ninja"
  else
    local targets
    targets=$(cmake --build "$1" --target help 2>/dev/null)
    grep -qx -- "\.\.\. $2" <<<"$targets"
  fi
}

# ---- the README's lines ----------------------------------------------------------------

n=0
while read -ra words; do
  if [ "${words[0]}" != cmake ] || [ "${words[1]}" != -S ] || [ "${words[3]}" != -B ]; then
    continue
  fi
  n=$((n + 1))
  configure "$scratch/readme-$n" "${words[@]:5}" || continue
  echo "README line configures: ${words[*]}"
done < <(grep -E '^cmake -S \. -B [^ ]+' "$source/README.md")
[ "$n" -gt 0 ] || fail "no cmake line found in the README"

# ---- nothing else ----------------------------------------------------------------------

plain=$scratch/plain
if configure "$plain"; then
  [ "$(setting "$plain" CMAKE_BUILD_TYPE)" = Release ] || fail "plain: build type '$(setting "$plain" CMAKE_BUILD_TYPE)', not Release"
  has_target "$plain" quorvane || fail "plain: no target quorvane"
  has_target "$plain" quorvane-cli || fail "plain: no target quorvane-cli"
  hardened "$plain" || fail "plain: the companion is not hardened"
fi

# ---- the companion alone, Qt hidden ----------------------------------------------------

alone=$scratch/alone
if configure "$alone" -G Ninja -DQUORVANE_BUILD_WINDOW=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  has_target "$alone" quorvane-cli || fail "companion alone: no target quorvane-cli"
  has_target "$alone" quorvane && fail "companion alone: the window is built"
  [ "$(setting "$alone" QUORVANE_BUILD_TESTS)" = OFF ] || fail "companion alone: the tests are on"
  grep -q 'quorvane\.desktop\|HAND-M\.CUR' "$alone/resources/cmake_install.cmake" &&
    fail "companion alone: installs the window's files"
  hardened "$alone" || fail "companion alone (RelWithDebInfo): not hardened"
fi

# ---- build types -----------------------------------------------------------------------

for type in MinSizeRel None Debug; do
  dir=$scratch/type-$type
  configure "$dir" -G Ninja -DQUORVANE_BUILD_WINDOW=OFF -DCMAKE_BUILD_TYPE=$type || continue
  if [ "$type" = Debug ]; then
    hardened "$dir" && fail "Debug: hardened (a debugger wants the plain code)"
  else
    hardened "$dir" || fail "$type: not hardened"
  fi
done

[ "$failed" -eq 0 ] && echo "PASSED"
exit "$failed"
