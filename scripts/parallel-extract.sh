#!/usr/bin/env bash
# Spreads a long list of vCard files over many quorvane-cli runs with GNU
# parallel, on this machine or on several, and prints the rows exactly as one
# plain run over the whole list would: in list order, byte for byte.
#
#   parallel-extract.sh [OPTION]... [LIST] [-- COMPANION-OPTION...]
#
#   LIST                  the files and folders to read, one per line ("-" or
#                         nothing: standard input)
#   -j, --jobs N          runs at a time on each machine (default: one per core)
#   -n, --files-per-job N list entries handed to each run (default 100)
#   -S, --sshlogin LOGINS machines to run on, as GNU parallel takes them, such as
#                         "8/alpha,8/beta,:" (":" is this machine); each needs
#                         quorvane-cli on its PATH and the listed paths
#   --dedup               keep only the first of equal rows, over the whole list
#   --null                LIST is separated by NUL characters (find -print0)
#   COMPANION-OPTION      passed to every run, such as --lengths 7,10-12 or
#                         --all-files; the rows are written one per line
#
# Each run gets its share of the list on its standard input (--pipe), reads it
# with one thread, and GNU parallel prints the runs' rows in list order
# (--keep-order). With --dedup every run drops its own repeats and one more
# pass here keeps the first of each row over all runs, which is what a single
# run with --dedup keeps.
#
# QUORVANE_CLI names the companion to run (default: quorvane-cli).
# Exit status: 0 when every input was read and every row written, 1 when some
# input could not be read (the companion names it on standard error), a run or
# GNU parallel failed, or the rows could not all be written (each said on
# standard error), 2 for a usage error.
set -uo pipefail

usage() {
  sed -n '2,/^# Exit status/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

cli=${QUORVANE_CLI:-quorvane-cli}
jobs=
per_job=100
logins=
dedup=false
null=false
list=-
companion=()
while (($#)); do
  case $1 in
  -j | --jobs) jobs=${2:-}; shift 2 || usage ;;
  -n | --files-per-job) per_job=${2:-}; shift 2 || usage ;;
  -S | --sshlogin) logins=${2:-}; shift 2 || usage ;;
  --dedup) dedup=true; shift ;;
  --null) null=true; shift ;;
  -h | --help) usage ;;
  --) shift; companion=("$@"); break ;;
  -?*) echo "parallel-extract.sh: unknown option '$1'" >&2; usage ;;
  *) list=$1; shift ;;
  esac
done
[[ $per_job =~ ^[1-9][0-9]*$ ]] || { echo "parallel-extract.sh: bad --files-per-job '$per_job'" >&2; exit 2; }
[[ -z $jobs || $jobs =~ ^[1-9][0-9]*$ ]] || { echo "parallel-extract.sh: bad --jobs '$jobs'" >&2; exit 2; }
for option in "${companion[@]}"; do
  case $option in
  --format* | --output* | --dedup | --files-from* | --null | --jobs*)
    echo "parallel-extract.sh: $option is set by this script, not passed through" >&2
    exit 2
    ;;
  esac
done
command -v parallel >/dev/null || { echo "parallel-extract.sh: GNU parallel is not installed" >&2; exit 2; }
# A bad companion option is refused here, once, not by every run.
"$cli" "${companion[@]}" --version >/dev/null || exit 2

run=("$cli" --jobs 1 "${companion[@]}")
$dedup && run+=(--dedup)
separator=()
if $null; then
  run+=(--null)
  separator=(--recend '\0')
fi
run+=(--files-from -)

options=(--pipe -N "$per_job" "${separator[@]}" --keep-order --quote)
[ -n "$jobs" ] && options+=(-j "$jobs")
[ -n "$logins" ] && options+=(--sshlogin "$logins")

if [ "$list" = - ]; then
  exec 3<&0
else
  exec 3<"$list" || exit 2
fi

# GNU parallel does not tell when its output could not be written, so the
# rows go through one more stage that does: awk with --dedup, cat otherwise.
if $dedup; then
  parallel "${options[@]}" "${run[@]}" <&3 | awk '!seen[$0]++'
  statuses=("${PIPESTATUS[@]}")
else
  parallel "${options[@]}" "${run[@]}" <&3 | cat
  statuses=("${PIPESTATUS[@]}")
fi
runs=${statuses[0]} writing=${statuses[1]}
if ((writing != 0)); then
  echo "parallel-extract.sh: the rows could not all be written (status $writing)" >&2
  exit 1
fi
if ((runs > 0 && runs <= 101)); then
  # Each failed run has named what it could not read.
  echo "parallel-extract.sh: $( ((runs > 100)) && echo "more than 100" || echo "$runs") run(s) of $cli failed" >&2
  exit 1
elif ((runs != 0)); then
  echo "parallel-extract.sh: GNU parallel failed (status $runs)" >&2
  exit 1
fi
exit 0
