#!/usr/bin/env bash
# The companion as built, on a machine out of threads: run by an unprivileged
# user (root is exempt from the limit) under `prlimit --nproc=1`, so every
# thread it asks for is refused, it must give the rows of a plain run and
# status 0, not abort. The program and its inputs sit in a fresh folder under
# the system's temporary folder, which that user can reach wherever the build
# tree is.
#
#   process-limit.sh QUORVANE_CLI
#
# Exit status: 0 passed, 1 failed, 77 skipped (prlimit or setpriv missing).
set -uo pipefail

cli=${1:?usage: process-limit.sh QUORVANE_CLI}
for tool in prlimit setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$cli" "$scratch/quorvane-cli"
mkdir "$scratch/tree"
for i in 0 1 2 3 4 5 6 7 8 9; do
  dir=$scratch
  ((i >= 5)) && dir=$scratch/tree
  printf 'BEGIN:VCARD\r\nFN:Card %s\r\nTEL:+1 415 555 10%02d\r\nEND:VCARD\r\n' "$i" "$i" >"$dir/c$i.vcf"
done
chmod -R a+rX "$scratch"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# The sanitizers' leak check at exit needs a thread of its own.
export ASAN_OPTIONS=detect_leaks=0

inputs=("$scratch"/c0.vcf "$scratch"/c1.vcf "$scratch"/c2.vcf "$scratch"/c3.vcf "$scratch"/c4.vcf "$scratch/tree")
for mode in "" "--contacts --region US --format csv"; do
  # shellcheck disable=SC2086 # the mode is words
  expected=$("$scratch/quorvane-cli" $mode --jobs 1 "${inputs[@]}") || fail "plain run ($mode) failed"
  [ -n "$expected" ] || fail "plain run ($mode) gave no rows"
  # shellcheck disable=SC2086
  got=$("${as_user[@]}" prlimit --nproc=1 "$scratch/quorvane-cli" $mode --jobs 4 "${inputs[@]}" 2>"$scratch/err")
  status=$?
  [ "$status" -eq 0 ] || fail "status $status under the limit ($mode): $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "messages under the limit ($mode): $(cat "$scratch/err")"
  [ "$got" = "$expected" ] || {
    diff <(echo "$expected") <(echo "$got") >&2
    fail "other rows under the limit ($mode; diff above: < plain, > limited)"
  }
done
echo "PASSED: the companion under prlimit --nproc=1 gives the rows of a plain run"
