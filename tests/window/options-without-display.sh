#!/bin/sh
# The window program reads its options before it needs a display: with none
# at all, a wrong option is named with status 2, and --help and --version
# answer, instead of the toolkit aborting for want of a display.
#
#   options-without-display.sh BIN_DIR
bin=${1:?usage: options-without-display.sh BIN_DIR}
failed=0

check() { # expected-status expected-text arguments...
  expected=$1 text=$2
  shift 2
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/quorvane" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$expected" ] || ! printf '%s\n' "$out" | grep -qF -- "$text"; then
    echo "FAILED: quorvane $*: status $status (expected $expected), output:"
    printf '%s\n' "$out" | sed 's/^/  /'
    failed=1
  fi
}

check 2 "quorvane: unknown option '--bogus'" --bogus
check 2 "unknown option '-x'" -platform offscreen a.vcf -x
check 0 "Usage: quorvane" --help
check 0 "quorvane " --version
[ "$failed" -eq 0 ] && echo "PASSED"
exit "$failed"
