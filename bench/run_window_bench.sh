#!/usr/bin/env bash
# The window's extraction run against the command-line companion (--jobs 1) on
# the same corpus, in one run; then the results list's memory per row and the
# duplicate removal. Headless: the window runs on Qt's offscreen platform. The
# window's run is timed inside the program (from the press to "Done."); the
# companion, a whole command, by hyperfine.
#
#   bench/run_window_bench.sh [--corpus DIR] [--build DIR] [--runs N] [--rows N] [--dedup-rows N]
#
#   --corpus DIR   a folder of .vcf files (searched recursively) or a corpus made
#                  by bench/gen_corpus.py (its vcf/ folder is used); default
#                  bench/corpus-big, generated when missing
#   --build DIR    build folder holding bin/window_bench and bin/quorvane-cli
#   --runs N       timed runs of each side, best kept (default 3; one warm-up first)
#   --rows N       rows for the memory part (default 5,000,000)
#   --dedup-rows N rows for the duplicate removal (default 1,000,000)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=$repo/bench/corpus-big
build=$repo/build
runs=3
rows=5000000
dedup_rows=1000000
while (($#)); do
  case $1 in
    --corpus) corpus=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --dedup-rows) dedup_rows=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

bench=$build/bin/window_bench
cli=$build/bin/quorvane-cli
for tool in "$bench" "$cli"; do
  [[ -x $tool ]] || { echo "missing $tool: build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "missing hyperfine (scripts/install-deps.sh)" >&2; exit 1; }

if [[ ! -d $corpus ]]; then
  if [[ $corpus == "$repo/bench/corpus-big" && -x $repo/bench/gen_corpus.py ]]; then
    "$repo/bench/gen_corpus.py" big
  else
    echo "no corpus at $corpus" >&2
    exit 1
  fi
fi
[[ -d $corpus/vcf ]] && corpus=$corpus/vcf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$corpus" -type f -name '*.vcf' | LC_ALL=C sort >"$work/files"
mapfile -t files <"$work/files"
((${#files[@]})) || { echo "no .vcf files under $corpus" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
pick() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# Warm the page cache once for both sides.
cat "${files[@]}" >/dev/null

best_window=""
for ((r = 0; r < runs; r++)); do
  "$bench" run "${files[@]}" >"$work/window.$r"
  s=$(pick seconds "$work/window.$r")
  if [[ -z $best_window ]] || awk -v a="$s" -v b="$best_window" 'BEGIN { exit !(a < b) }'; then
    best_window=$s
    cp "$work/window.$r" "$work/window.best"
  fi
done
# The companion's rows once, for the check; its time from hyperfine (best run).
"$cli" --jobs 1 "${files[@]}" >"$work/cli.rows"
hyperfine --shell bash --runs "$runs" --style none --export-json "$work/cli.json" \
  "$(printf '%q ' "$cli" --jobs 1 "${files[@]}")" >/dev/null
best_cli=$(python3 -c 'import json, sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["min"])' "$work/cli.json")

bytes=$(pick bytes "$work/window.best")
window_rows=$(pick rows "$work/window.best")
cli_rows=$(wc -l <"$work/cli.rows")
echo "== extraction run: ${#files[@]} files, $bytes bytes (best of $runs)"
echo "window seconds        $best_window ($(pick mb_per_s "$work/window.best") MB/s)"
echo "companion --jobs 1    $best_cli ($(awk -v b="$bytes" -v s="$best_cli" 'BEGIN { printf "%.1f", b / 1e6 / s }') MB/s)"
echo "rows window/companion $window_rows / $cli_rows $([[ $window_rows == "$cli_rows" ]] && echo OK || echo MISMATCH)"
echo "throughput ratio      $(awk -v w="$best_window" -v c="$best_cli" 'BEGIN { printf "%.2f", c / w }') (window over companion; target >= 0.80)"
echo "longest stall         $(pick longest_stall_ms "$work/window.best") ms (target < 50)"
echo "error reports         $(pick error_reports "$work/window.best")"

echo "== results list memory at $rows rows of 11 digits"
"$bench" memory "$rows" | sed 's/^/  /'

echo "== remove duplicates: $dedup_rows rows, half of them repeats"
"$bench" dedup "$dedup_rows" | sed 's/^/  /'
