#!/usr/bin/env bash
# The companion as linked: its link command (with the Ninja generator) and
# the shared libraries it needs at run time (its ELF NEEDED entries) hold no
# Qt library and no Boost.
#
#   companion-needs-no-qt.sh QUORVANE_CLI BUILD_DIR
set -uo pipefail
cli=${1:?usage: companion-needs-no-qt.sh QUORVANE_CLI BUILD_DIR}
build=${2:?}
command -v readelf >/dev/null || { echo "SKIPPED: readelf is not installed"; exit 77; }
status=0

if [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
  link=$(ninja -C "$build" -t commands quorvane-cli | tail -n 1)
  echo "link: $link"
  if grep -qiE 'Qt6|libQt|boost' <<<"$link"; then
    echo "FAILED: the companion's link command names Qt or Boost (above)"
    status=1
  fi
fi

needed=$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAILED: readelf found no NEEDED entries in $cli"; exit 1; }
echo "needed:" $needed
if grep -E '^lib(Qt|boost)' <<<"$needed"; then
  echo "FAILED: the companion needs the libraries above"
  status=1
fi
[ "$status" -eq 0 ] && echo "PASSED"
exit "$status"
