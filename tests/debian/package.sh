#!/usr/bin/env bash
# The Debian package as a user gets it, checked without installing it into the
# system: builds it with CPack from the build tree in a throw-away folder, lists
# its contents, runs lintian (no errors allowed; every tag is printed), reads
# its manuals, unpacks it and runs the unpacked programs: the companion answers
# --version and reads the installed samples, and the window, started on the
# offscreen platform, records the samples it finds under usr/share/quorvane.
#
#   package.sh BUILD_DIR VERSION SCRAMBLE_KEY
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -uo pipefail

build=$(cd "${1:?usage: package.sh BUILD_DIR VERSION SCRAMBLE_KEY}" && pwd)
version=${2:?}
key=${3:?}

for tool in cpack dpkg-deb dpkg-shlibdeps lintian man python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- build ---------------------------------------------------------------------------

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/quorvane_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch")"

# ---- contents ------------------------------------------------------------------------

# Paths as dpkg-deb lists them, without the leading "./".
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +\.\//, ""); print }' >"$scratch/contents"
expected=(
  usr/bin/quorvane
  usr/bin/quorvane-cli
  usr/share/quorvane/HAND-M.CUR
  usr/share/quorvane/drag.ico
  usr/share/applications/quorvane.desktop
  usr/share/icons/hicolor/scalable/apps/quorvane.svg
  usr/share/man/man1/quorvane.1.gz
  usr/share/man/man1/quorvane-cli.1.gz
  usr/share/bash-completion/completions/quorvane-cli
  usr/share/doc/quorvane/copyright
  usr/share/doc/quorvane/changelog.gz
)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
samples_in_build=$(find "$build/bin/Samples" -maxdepth 1 -type f | wc -l)
samples_in_package=$(grep -c '^usr/share/quorvane/Samples/[^/]\+$' "$scratch/contents")
[ "$samples_in_package" -eq "$samples_in_build" ] && [ "$samples_in_package" -gt 0 ] ||
  fail "the package holds $samples_in_package samples, the build $samples_in_build"
outside=$(grep -v '^usr/' "$scratch/contents" | grep -v '^$')
[ -z "$outside" ] || fail "files outside /usr: $outside"
grep -q '^usr/bin/.' "$scratch/contents" && grep '^usr/bin/.' "$scratch/contents" | grep -qvxE 'usr/bin/(quorvane|quorvane-cli)' &&
  fail "more than the two programs in usr/bin: $(grep '^usr/bin/.' "$scratch/contents")"

depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends, computed from the programs, lacks Qt Widgets: $depends"

# ---- lintian ---------------------------------------------------------------------------

lintian --fail-on error -I "$deb" >"$scratch/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$scratch/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors (above)"

# ---- unpacked --------------------------------------------------------------------------

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"

# ---- hardening -------------------------------------------------------------------------

# Release builds carry Debian's hardening (see cmake/QuorvaneOptions.cmake):
# lintian finds none of its hardening tags, and readelf sees each feature in
# both programs. Other builds (the sanitizers') are not packaged for users.
if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" = Release ]; then
  if grep 'hardening-' "$scratch/lintian.log"; then
    fail "lintian reports hardening tags (above)"
  fi
  for program in quorvane quorvane-cli; do
    file="$root/usr/bin/$program"
    header=$(readelf -h "$file")
    segments=$(readelf -lW "$file")
    dynamic=$(readelf -dW "$file")
    symbols=$(readelf --dyn-syms -W "$file")
    sections=$(readelf -SW "$file")
    features=()
    grep -q 'Type: *DYN' <<<"$header" && features+=(pie)
    grep -q 'GNU_RELRO' <<<"$segments" && features+=(relro)
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" && features+=(bindnow)
    grep -q ' __stack_chk_fail' <<<"$symbols" && features+=(stackprotector)
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" && features+=(fortify)
    grep -q ' \.comment ' <<<"$sections" || features+=(no-comment)
    echo "readelf $program: ${features[*]}"
    [ "${features[*]}" = "pie relro bindnow stackprotector fortify no-comment" ] ||
      fail "$program lacks some of: pie relro bindnow stackprotector fortify no-comment"
  done
fi

for page in quorvane quorvane-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
done

[ "$("$root/usr/bin/quorvane-cli" --version)" = "quorvane-cli $version" ] || fail "quorvane-cli --version"
[ "$("$root/usr/bin/quorvane" --version)" = "quorvane $version" ] || fail "quorvane --version"

# The installed samples give the rows the build tree's samples give.
installed_rows=$("$root/usr/bin/quorvane-cli" "$root/usr/share/quorvane/Samples") || fail "the companion failed on the installed samples"
built_rows=$("$build/bin/quorvane-cli" "$build/bin/Samples") || fail "the companion failed on the built samples"
[ "$installed_rows" = "$built_rows" ] && [ -n "$built_rows" ] || fail "the installed samples give other rows"

# The unpacked window on its first start records the sample files it finds
# (the setting "Snapshot", scrambled with the build's key): they must be the
# files under usr/share/quorvane/Samples, as nothing stands beside the program.
mkdir -p "$scratch/home" "$scratch/config"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/quorvane" >"$scratch/window.log" 2>&1 &
window=$!
settings="$scratch/config/Marlowen/Marlowen.ini"
for ((i = 0; i < 200; i++)); do
  grep -q '^Loads=' "$settings" 2>/dev/null && break
  kill -0 "$window" 2>/dev/null || { cat "$scratch/window.log"; fail "the unpacked window ended at start"; }
  sleep 0.1
done
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
grep -q '^Loads=1$' "$settings" 2>/dev/null || fail "the unpacked window did not start: $(cat "$scratch/window.log")"

recorded=$(python3 - "$settings" "$key" <<'PY'
import sys
key = sys.argv[2]
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("Snapshot="):
        text = line.rstrip("\n")[len("Snapshot="):]
        out = []
        for i, c in enumerate(text):
            code = ord(c) - ord(key[i % len(key)])
            out.append(chr(code if code >= 1 else code + 255))
        print("\n".join("".join(out).split("|")))
PY
)
listed=$(find "$root/usr/share/quorvane/Samples" -maxdepth 1 -type f | sort)
[ "$(sort <<<"$recorded")" = "$listed" ] || {
  diff <(echo "$listed") <(sort <<<"$recorded") >&2
  fail "the window recorded other samples than those under usr/share/quorvane/Samples (diff above: < installed, > recorded)"
}

echo "PASSED: $(basename "$deb") ($(grep -c . "$scratch/contents") entries; Depends: $depends)"
exit 0
