#!/usr/bin/env bash
# scripts/parallel-extract.sh against one plain quorvane-cli run over the same
# list: the rows must be equal byte for byte, with and without --dedup, for a
# list spread over several runs and jobs (also through GNU parallel's login
# list, with ":" standing for this machine), for a NUL-separated list, and with
# companion options passed through; the exit statuses must agree.
#
#   parallel-extract-test.sh SCRIPT BIN_DIR
#
# Exit status: 0 passed, 1 failed, 77 skipped (GNU parallel is missing).
set -uo pipefail

script=$(cd "$(dirname "${1:?usage: parallel-extract-test.sh SCRIPT BIN_DIR}")" && pwd)/$(basename "$1")
bin=$(cd "${2:?}" && pwd)
command -v parallel >/dev/null || { echo "SKIPPED: GNU parallel is not installed (scripts/install-deps.sh installs it)"; exit 77; }
export QUORVANE_CLI="$bin/quorvane-cli"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" # GNU parallel keeps its state in ~/.parallel
mkdir -p "$HOME" "$scratch/cards/folder/sub"
cd "$scratch" || exit 1

# 40 files of different sizes; each holds 555 000 0001 (so --dedup must work
# across runs, not only inside one) and numbers shared with its neighbours.
for ((i = 0; i < 40; i++)); do
  name="cards/card $i.vcf"
  ((i % 9 == 4)) && name="cards/folder/card $i.vcf"
  {
    echo "BEGIN:VCARD"
    echo "TEL:555-000-0001"
    for ((k = 0; k < (i % 5) * 3; k++)); do
      echo "TEL;TYPE=CELL:(555) $((100 + (i + k) % 17))-$((1000 + k))"
      echo "TEL:+49 30 $((1000000 + (i * k) % 23))"
    done
    echo "END:VCARD"
  } >"$name"
done
printf 'TEL:555 123 4567\nNOTE:1234567\n' >"cards/folder/sub/notes.txt"
# The first file is big, so the first run ends last: the rows must still come
# first.
{
  echo "TEL:555-444-0000"
  head -c 48M /dev/zero | tr '\0' 'x'
  echo
  echo "TEL:555-444-9999"
} >>"cards/card 0.vcf"
printf 'TEL:555 987 6543\n' >"cards/line
break.vcf"

find cards -maxdepth 1 -name '*.vcf' ! -name '*
*' | sort >list.txt
echo cards/folder >>list.txt # a folder is walked by the run that gets it
find cards -maxdepth 1 -name '*.vcf' -print0 | sort -z >list0.txt
cp list.txt list-missing.txt
sed -i '5a cards/gone.vcf' list-missing.txt

failures=0
compare() { # what expected-status plain-arguments -- script-arguments
  local what=$1 want=$2
  shift 2
  local plain_args=() script_args=()
  while (($#)) && [ "$1" != -- ]; do plain_args+=("$1"); shift; done
  shift
  script_args=("$@")
  "$QUORVANE_CLI" "${plain_args[@]}" >plain.out 2>plain.err
  local plain_status=$?
  "$script" "${script_args[@]}" >spread.out 2>spread.err
  local spread_status=$?
  if ! cmp -s plain.out spread.out; then
    echo "FAILED: $what: the rows differ from one plain run (< plain, > spread)"
    diff plain.out spread.out | head -10
    cat spread.err
    failures=$((failures + 1))
  fi
  if [ "$plain_status" -ne "$want" ] || [ "$spread_status" -ne "$want" ]; then
    echo "FAILED: $what: exit status $spread_status (plain run $plain_status), expected $want"
    cat spread.err
    failures=$((failures + 1))
  fi
  [ -s plain.out ] || { echo "FAILED: $what: no rows at all"; failures=$((failures + 1)); }
}

compare "7 files per run, 3 jobs" 0 --files-from list.txt -- -n 7 -j 3 list.txt
compare "--dedup across runs" 0 --dedup --files-from list.txt -- --dedup -n 7 -j 3 list.txt
[ "$(grep -c '^5550000001$' spread.out)" -eq 1 ] || { echo "FAILED: --dedup kept 5550000001 more than once"; failures=$((failures + 1)); }
compare "two files per run, list on standard input" 0 --files-from list.txt -- -n 2 -j 4 <list.txt
compare "login list with this machine twice" 0 --dedup --files-from list.txt -- --dedup -n 5 -S 2/:,: list.txt
compare "NUL-separated list, a name with a line break" 0 --null --files-from list0.txt -- --null -n 3 list0.txt
compare "companion options passed through" 0 --lengths 7,10-12 --all-files --dedup --files-from list.txt -- \
  --dedup -n 4 list.txt -- --lengths 7,10-12 --all-files
compare "a missing file" 1 --files-from list-missing.txt -- -n 3 -j 2 list-missing.txt
grep -q 'cards/gone.vcf' spread.err || { echo "FAILED: the missing file is not named on standard error"; failures=$((failures + 1)); }

# Every stage's failure fails the script with a message of its own: rows that
# cannot be written (GNU parallel does not notice), a run that fails.
for args in "-n 7 list.txt" "--dedup -n 7 list.txt"; do
  # shellcheck disable=SC2086
  "$script" $args >/dev/full 2>full.err
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q '^parallel-extract.sh: the rows could not all be written' full.err; then
    echo "FAILED: '$args' to a full disk: status $status, expected 1 with a message:"
    cat full.err
    failures=$((failures + 1))
  fi
done
"$script" -n 3 list-missing.txt >/dev/null 2>runs.err
grep -q '^parallel-extract.sh: 1 run(s) of .* failed$' runs.err ||
  { echo "FAILED: a failed run is not said:"; cat runs.err; failures=$((failures + 1)); }

# Usage errors stop before any run.
for args in "--format csv" "--lengths 99" "--output x"; do
  # shellcheck disable=SC2086
  "$script" list.txt -- $args >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || { echo "FAILED: companion option '$args': status $status, expected 2"; failures=$((failures + 1)); }
done
"$script" -n 0 list.txt >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAILED: -n 0 is not refused"; failures=$((failures + 1)); }

((failures)) && exit 1
echo "PASSED"
