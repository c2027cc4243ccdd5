#!/bin/sh
# The window program reads its options before it needs a display: with none
# at all, a wrong option is named with status 2, and --help and --version
# answer, instead of the toolkit aborting for want of a display. Their answer
# that cannot be written is status 1 with a message. Without options, or with
# paths only (after "--" even those that look like the toolkit's options), it
# names the paths that do not exist, says no display was found and names the
# companion, status 1; so does a platform chosen with -platform that cannot
# start.
#
#   options-without-display.sh BIN_DIR
bin=${1:?usage: options-without-display.sh BIN_DIR}
failed=0

run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/quorvane" "$@"; }

stdout= # where standard output goes: the capture, "full" (/dev/full) or "closed"
check() { # expected-status expected-text arguments...
  expected=$1 text=$2
  shift 2
  out=$({ case $stdout in
    full) run "$@" >/dev/full ;;
    closed) run "$@" >&- ;;
    *) run "$@" ;;
  esac; } 2>&1)
  status=$?
  if [ "$status" -ne "$expected" ] || ! printf '%s\n' "$out" | grep -qF -- "$text"; then
    echo "FAILED: quorvane $* (standard output: ${stdout:-captured}): status $status (expected $expected), output:"
    printf '%s\n' "$out" | sed 's/^/  /'
    failed=1
  fi
}

check 2 "quorvane: unknown option '--bogus'" --bogus
check 2 "unknown option '-x'" -platform offscreen a.vcf -x
check 0 "Usage: quorvane" --help
check 0 "quorvane " --version
stdout=full
check 1 "quorvane: standard output: No space left on device" --help
stdout=closed
check 1 "quorvane: standard output: Bad file descriptor" --version
stdout=
check 1 "quorvane: no display was found"
check 1 "quorvane-cli FILE..." -- -platform x
check 1 "quorvane: -platform: No such file or directory" -- -platform x
check 1 "quorvane: missing.vcf: No such file or directory" --format-numbers missing.vcf
# A name with control characters is shown escaped, never acting on the terminal.
check 1 "quorvane: \$'a\\nb\\033]0;x.vcf': No such file or directory" "$(printf 'a\nb\033]0;x.vcf')"
check 2 "unknown option '-\\033[31m'" "$(printf -- '-\033[31m')"
# A platform of the toolkit's own choosing that cannot start: the same, not an abort.
check 1 "quorvane: the window could not open" -platform x
[ "$failed" -eq 0 ] && echo "PASSED"
exit "$failed"
