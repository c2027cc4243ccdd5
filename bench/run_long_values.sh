#!/usr/bin/env bash
# Contacts mode on telephone values far longer than any number: its time per byte must not
# grow with the length of one value. For each value length (1 kB up to just under the 8 MB
# line limit) a file of about 16 MB holds as many cards as it takes, each with one TEL line of
# that length, in two shapes: "+1 1 1 1 ..." (digits and blanks) and "+" followed by digits
# only. Each file is read by
#
#   contacts  quorvane-cli --contacts --region US --format csv FILE
#   peer      bench/contacts_peer.py --region US FILE: the same rows from the Python reading
#             with python3-phonenumbers (which refuses input over 250 characters)
#
# and the report gives the CPU time (user+sys, best of --runs) of each, contacts mode's
# nanoseconds per byte, the peer's time over the companion's, and whether their rows are
# the same byte for byte (OK or MISMATCH; MISMATCH makes the script fail).
#
# Usage: bench/run_long_values.sh [--cli PATH] [--runs N] [--file-size BYTES]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
cli=${QUORVANE_CLI:-$repo/build/bin/quorvane-cli}
runs=3
file_size=$((16 << 20))
while (($#)); do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --file-size) file_size=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x $cli ]] || { echo "no companion at $cli: build it first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time" >&2; exit 1; }
python=/usr/bin/python3 # the system's, where python3-phonenumbers lives
"$python" -c 'import phonenumbers' 2>/dev/null || { echo "missing python3-phonenumbers" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$repo/bench/results"
report=$repo/bench/results/long-values-$(date -u +%Y%m%dT%H%M%SZ).txt

# Best CPU seconds (user+sys) of $runs runs of the command.
cpu() {
  local best=
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%U %S' -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    local t
    t=$(awk '{ printf "%.3f", $1 + $2 }' "$work/t")
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

{
  echo "# Long telephone values, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# cli: $cli; files of about $file_size bytes; best of $runs runs; CPU seconds"
  printf '%-8s %10s %10s %8s %10s %10s %12s %8s %s\n' shape value_B file_B cards contacts_s peer_s ns_per_byte peer/us rows
} | tee "$report"
failed=0
for shape in spaced digits; do
  for length in 1024 8192 65536 524288 4194304 8388000; do
    file=$work/$shape-$length.vcf
    cards=$(python3 - "$shape" "$length" "$file_size" "$file" <<'PY'
import sys
shape, length, size, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
body = "+1 " + "1 " * ((length - 3) // 2) if shape == "spaced" else "+" + "1" * (length - 1)
card = ("BEGIN:VCARD\r\nFN:Long\r\nTEL:" + body + "\r\nEND:VCARD\r\n").encode()
count = max(1, size // len(card))
with open(path, "wb") as f:
    f.write(card * count)
print(count)
PY
)
    bytes=$(stat -c %s "$file")
    contacts=$(cpu "$cli" --contacts --region US --format csv "$file")
    peer=$(cpu "$python" "$here/contacts_peer.py" --region US "$file")
    ns=$(awk -v t="$contacts" -v b="$bytes" 'BEGIN { printf "%.2f", t * 1e9 / b }')
    ratio=$(awk -v p="$peer" -v c="$contacts" 'BEGIN { printf "%.1fx", p / (c > 0 ? c : 0.001) }')
    "$cli" --contacts --region US --format csv "$file" >"$work/ours.csv"
    "$python" "$here/contacts_peer.py" --region US "$file" >"$work/peer.csv"
    rows=OK
    cmp -s "$work/ours.csv" "$work/peer.csv" || { rows=MISMATCH; failed=1; }
    printf '%-8s %10d %10d %8d %10s %10s %12s %8s %s\n' "$shape" "$length" "$bytes" "$cards" "$contacts" "$peer" "$ns" "$ratio" "$rows" | tee -a "$report"
  done
done
echo "report: $report"
exit "$failed"
