#!/usr/bin/env bash
# The window program on a machine out of threads: run by an unprivileged user
# (root is exempt from the limit) under `prlimit --nproc=1`, so every thread
# it asks for is refused. The toolkit would wait for ever on its own threads;
# the program must say why it cannot start and end with status 1 at once. The
# program sits in a fresh folder under the system's temporary folder, which
# that user can reach wherever the build tree is.
#
#   process-limit.sh QUORVANE
#
# Exit status: 0 passed, 1 failed, 77 skipped (prlimit, setpriv or timeout missing).
set -uo pipefail

window=${1:?usage: process-limit.sh QUORVANE}
for tool in prlimit setpriv timeout; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$window" "$scratch/quorvane"
mkdir -m 777 "$scratch/home"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# The sanitizers' leak check at exit needs a thread of its own.
export ASAN_OPTIONS=detect_leaks=0

# timeout stays outside the limit: under it, not even its child could start.
timeout -k 5 60 "${as_user[@]}" prlimit --nproc=1 env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home" \
  QT_QPA_PLATFORM=offscreen "$scratch/quorvane" 2>"$scratch/err"
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  fail "no answer within 60 s under the limit: $(cat "$scratch/err")"
fi
[ "$status" -eq 1 ] || fail "status $status under the limit (expected 1): $(cat "$scratch/err")"
grep -qF "quorvane: cannot start a thread" "$scratch/err" || fail "no message under the limit: $(cat "$scratch/err")"
echo "PASSED: the window under prlimit --nproc=1 says it cannot start a thread, status 1"
