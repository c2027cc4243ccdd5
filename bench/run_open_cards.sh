#!/usr/bin/env bash
# Contacts mode's memory and time per byte on files whose cards are left open or cut oddly,
# against a well-formed file of the same size and cards (the peer, read by the same
# companion in the same run). Three files of --size bytes each:
#
#   well-formed  cards of a name and a number, each closed
#   left-open    the same, with one card every 200 left open (its END missing), so every
#                card after it is nested inside it, deeper and deeper
#   cut-oddly    folded lines, quoted-printable soft breaks before a BEGIN line, a card
#                nested in another (AGENT), an END without BEGIN: places where a cut
#                between pieces does not fall between cards
#
# each read with `quorvane-cli --contacts --region US --format csv --quiet --jobs J` for J
# in --jobs (default "1 2 4"). The report gives peak memory (/usr/bin/time, one run) against
# the 64 MB goal, CPU seconds (user+sys, best of --runs) and wall seconds (of that run),
# nanoseconds per byte and the CPU time over the well-formed file's with the same jobs.
# With --before PATH, another build of the companion (an earlier commit's) is measured on
# the same files right after each run of this one, as a second line marked "before".
#
# Usage: bench/run_open_cards.sh [--cli PATH] [--before PATH] [--size BYTES] [--runs N] [--jobs "1 2 4"]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
cli=${QUORVANE_CLI:-$repo/build/bin/quorvane-cli}
size=$((600 * 1000 * 1000))
runs=3
jobs_list="1 2 4"
before=
goal_mb=64
while (($#)); do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs_list=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x $cli ]] || { echo "no companion at $cli: build it first" >&2; exit 1; }
[[ -z $before || -x $before ]] || { echo "no companion at $before" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$repo/bench/results"
report=$repo/bench/results/open-cards-$(date -u +%Y%m%dT%H%M%SZ).txt

python3 - "$size" "$work" <<'PY'
import sys
size, work = int(sys.argv[1]), sys.argv[2]

def card(n, extra=""):
    return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person {n}\r\nTEL;TYPE=CELL:(415) 555-{1000 + n % 9000}\r\n"
            f"{extra}END:VCARD\r\n")

def write(name, block):
    with open(f"{work}/{name}.vcf", "w", newline="") as f:
        written, n = 0, 0
        while written < size:
            text = block(n)
            f.write(text)
            written += len(text)
            n += 1

write("well-formed", lambda n: "".join(card(n * 200 + i) for i in range(200)) + card(n))
write("left-open", lambda n: "".join(card(n * 200 + i) for i in range(200))
      + f"BEGIN:VCARD\r\nFN:Open {n}\r\nTEL:555 {n % 10000:04d}\r\n")
folded = "NOTE:a note fold\r\n ed over\r\n  lines 555 1234\r\nTEL:+49 30\r\n 1234567\r\n"
soft = "NOTE;ENCODING=QUOTED-PRINTABLE:soft=\r\nBEGIN:VCARD\r\n"
write("cut-oddly", lambda n: "".join(card(i, folded) for i in range(20)) + "".join(card(i, soft) for i in range(10))
      + "BEGIN:VCARD\r\nFN:Outer\r\nTEL:555 1111\r\nAGENT:\r\n" + "".join(card(i) for i in range(10))
      + "TEL:555 2222\r\nEND:VCARD\r\nEND:VCARD\r\n" + "".join(card(i) for i in range(10)))
PY

# Best CPU seconds (user+sys) of $runs runs, the wall seconds of that run, and the highest
# peak memory of all, in KB.
measure() {
  local best='' wall='' peak=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%U %S %M %e' -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    local t m
    t=$(awk '{ printf "%.2f", $1 + $2 }' "$work/t")
    m=$(awk '{ print $3 }' "$work/t")
    ((m > peak)) && peak=$m
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
      wall=$(awk '{ print $4 }' "$work/t")
    fi
  done
  echo "$best $wall $peak"
}

{
  echo "# Cards left open or cut oddly, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# cli: $cli; --contacts --region US --format csv --quiet; best of $runs runs"
  [[ -z $before ]] || echo "# before: $before"
  printf '%-12s %-6s %5s %12s %8s %8s %8s %8s %12s %14s\n' file build jobs bytes cpu_s wall_s peak_MB goal_MB \
    ns_per_byte vs_well_formed
} | tee "$report"
builds=(this)
[[ -z $before ]] || builds+=(before)
for jobs in $jobs_list; do
  declare -A base=()
  for name in well-formed left-open cut-oddly; do
    file=$work/$name.vcf
    bytes=$(stat -c %s "$file")
    for build in "${builds[@]}"; do
      program=$cli
      [[ $build == this ]] || program=$before
      read -r cpu wall peak < <(measure "$program" --contacts --region US --format csv --quiet --jobs "$jobs" "$file")
      [[ -n ${base[$build]:-} ]] || base[$build]=$cpu
      mb=$((peak / 1024))
      goal="<=$goal_mb"
      if ((mb > goal_mb)); then goal=OVER; fi
      printf '%-12s %-6s %5s %12d %8s %8s %8d %8s %12s %14s\n' "$name" "$build" "$jobs" "$bytes" "$cpu" "$wall" "$mb" \
        "$goal" \
        "$(awk -v t="$cpu" -v b="$bytes" 'BEGIN { printf "%.2f", t * 1e9 / b }')" \
        "$(awk -v t="$cpu" -v b="${base[$build]}" 'BEGIN { printf "%.2fx", t / b }')" | tee -a "$report"
    done
  done
  unset base
done
echo "report: $report"
