#!/bin/bash
# The Format window against the companion on the same files, in one run:
#   1. CPU time of reading the corpus into the window (format_window_bench read)
#      against `quorvane-cli --contacts --format csv --region US` (best of --runs);
#   2. on a file of about a million telephone entries: bytes per row kept on top
#      of the texts, and the longest event-loop stall and the time to the result
#      of sorting by every column, each filter, each number format and each
#      search keystroke.
# Usage: bench/run_format_window_bench.sh [--size 200M] [--runs 3] [--rows 1000000] [--build build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
size=200M
runs=3
rows=1000000
build=$repo/build
while (($#)); do
  case $1 in
  --size) size=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --rows) rows=$2; shift 2 ;;
  --build) build=$2; shift 2 ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
cli=$build/bin/quorvane-cli
bench=$build/bin/format_window_bench
export QT_QPA_PLATFORM=offscreen
work=${TMPDIR:-/tmp}/quorvane-format-bench
mkdir -p "$work"

python3 "$here/gen_corpus.py" big --reuse --out "$work/corpus" --size "$size" --files 8 --seed 2021 --quiet
mapfile -t files < <(find "$work/corpus/vcf" -type f | sort)
echo "corpus: ${#files[@]} files, $(du -cb "${files[@]}" | tail -1 | cut -f1) bytes"

# CPU seconds (user + system) of a command's children, best of $runs.
best_child_cpu() {
  python3 - "$runs" "$@" <<'PY'
import resource, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = cpu if best is None else min(best, cpu)
print(f"{best:.3f}")
PY
}

cli_cpu=$(best_child_cpu "$cli" --contacts --format csv --region US --output /dev/null "${files[@]}")
window_cpu=
for ((i = 0; i < runs; i++)); do
  c=$("$bench" read "${files[@]}" | awk '/^cpu_seconds/ {print $2}')
  if [[ -z $window_cpu ]] || awk -v a="$c" -v b="$window_cpu" 'BEGIN {exit !(a < b)}'; then window_cpu=$c; fi
done
echo "companion csv cpu_seconds: $cli_cpu"
echo "format window read cpu_seconds: $window_cpu"
awk -v w="$window_cpu" -v c="$cli_cpu" 'BEGIN {printf "window/companion CPU ratio: %.2f\n", w / c}'

# About a million entries: 2 per card, names and labels, numbers in several writings.
dense=$work/dense-$rows.vcf
if [[ ! -s $dense ]]; then
  python3 - "$rows" "$dense" <<'PY'
import random, sys
rows, path = int(sys.argv[1]), sys.argv[2]
rnd = random.Random(2021)
with open(path, "w", newline="") as f:
    for card in range(rows // 2):
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person{card} Test\r\n")
        f.write(f"item1.TEL;TYPE=CELL:+1 (415) {rnd.randrange(200, 999)}-{rnd.randrange(1000, 9999)}\r\n")
        f.write("item1.X-ABLABEL:Mobile\r\n")
        f.write(f"TEL;TYPE=WORK:0{rnd.randrange(30, 99)} {rnd.randrange(100000, 9999999)}\r\nEND:VCARD\r\n")
PY
fi
"$bench" million "$dense"
