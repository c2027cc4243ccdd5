#!/usr/bin/env bash
# Throughput and peak memory of quorvane-cli against two peer pipelines that compute the
# same rows (digit runs of length 10 or 11, the companion's default), on the same warm corpus
# in one run:
#
#   grep     GNU grep -o over the files, then tr deletes spaces and separators, grep -x keeps
#            lengths 10-11; UTF-16/32 files go through iconv first.
#   ripgrep  the same with rg, which searches in parallel and decodes UTF-16 itself; UTF-32
#            files go through iconv first.
#
# Two cat processes reading half of the files each, at once, show what merely reading the
# corpus costs with two readers (the ceiling for --jobs 2 on a machine of this bandwidth), and
# two companions with --jobs 1 on half of the files each show what perfect scaling would give.
#
# Both peers find runs with the pattern '[0-9.(){}-][0-9.(){} -]*': a maximal stretch of
# phone characters and spaces that starts with a phone character is exactly a maximal run of
# the text once its spaces are removed, so they need no separate pass to delete spaces. The
# peers learn which files are UTF-16/32 from the corpus manifest, untimed (an advantage the
# companion does not get: it reads every mark itself).
#
# Times come from hyperfine: each command runs --runs times and the best wall time is kept
# (the machine is shared). One more run under /usr/bin/time gives the peak resident set,
# the exit status and the rows. The peers' row counts (and, unless --no-digest, a digest of
# their sorted rows) must equal the companion's: OK or MISMATCH is printed.
#
# Usage: bench/run_throughput.sh [options]
#   --cli PATH         companion binary (default $QUORVANE_CLI, else build/bin/quorvane-cli)
#   --parts LIST       any of big,small,memory (default all three)
#   --big-size SIZE    bytes of the big corpus (default 1G; K/M/G powers of ten, Ki/Mi/Gi of two)
#   --big-files N      files of the big corpus (default 8)
#   --small-size SIZE  bytes of the small corpus (default 500M)
#   --small-files N    files of the small corpus (default 100000)
#   --memory-size SIZE size of each single file of the memory runs (default 2Gi)
#   --runs N           timed runs per command (default 3)
#   --no-digest        compare row counts only
#   --seed N           corpus seed (default 2021)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
cli=${QUORVANE_CLI:-$repo/build/bin/quorvane-cli}
parts=big,small,memory
big_size=1G big_files=8 small_size=500M small_files=100000 memory_size=2Gi
runs=3 digest=1 seed=2021

while (($#)); do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --big-size) big_size=$2; shift 2 ;;
    --big-files) big_files=$2; shift 2 ;;
    --small-size) small_size=$2; shift 2 ;;
    --small-files) small_files=$2; shift 2 ;;
    --memory-size) memory_size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-digest) digest=0; shift ;;
    --seed) seed=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
done

for tool in "$cli" /usr/bin/time hyperfine rg grep iconv python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
cli=$(realpath "$cli")

results=$repo/bench/results
mkdir -p "$results"
work=$(mktemp -d "$results/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
report=$results/throughput-$(date +%Y%m%d-%H%M%S).txt
exec > >(tee "$report") 2>&1

PATTERN='[0-9.(){}-][0-9.(){} -]*'
export LC_ALL=C

has_part() { [[ ,$parts, == *,$1,* ]]; }

# ensure_corpus KIND SIZE FILES: (re)generates bench/corpus-KIND unless it was made with
# the same options.
ensure_corpus() {
  local kind=$1 size=$2 files=$3 dir=$repo/bench/corpus-$1
  local want="kind=$kind size=$size files=$files seed=$seed"
  if [[ -f $dir/request && $(<"$dir/request") == "$want" && -f $dir/manifest.tsv ]]; then
    return
  fi
  rm -rf "$dir"
  echo "generating $kind corpus ($size in $files files)..."
  local t0=$SECONDS
  python3 "$here/gen_corpus.py" "$kind" --out "$dir" --size "$size" --files "$files" --seed "$seed" --quiet
  echo "$want" >"$dir/request"
  echo "  generated in $((SECONDS - t0)) s"
}

# prepare_peer_lists DIR: per-encoding NUL-separated path lists of the UTF-16/32 files and
# the base names the peers skip in their own walk.
prepare_peer_lists() {
  local dir=$1
  : >"$work/skip-grep" ; : >"$work/skip-rg"
  for enc in utf16le utf16be utf32le utf32be; do : >"$work/list-$enc"; done
  while IFS=$'\t' read -r rel enc _; do
    case $enc in
      utf16le|utf16be) printf '%s\0' "$dir/$rel" >>"$work/list-$enc"; basename "$rel" >>"$work/skip-grep" ;;
      utf32le|utf32be) printf '%s\0' "$dir/$rel" >>"$work/list-$enc"; basename "$rel" >>"$work/skip-grep"
                       basename "$rel" >>"$work/skip-rg" ;;
    esac
  done <"$dir/manifest.tsv"
}

keep_rows() { tr -d ' .(){}-' | grep -xE '[0-9]{10,11}'; }

# The peer pipelines; $1 is the corpus folder, rows go to standard output.
peer_grep() {
  {
    grep -rahoE --exclude-from="$work/skip-grep" "$PATTERN" "$1/vcf"
    local enc
    for enc in utf16le utf16be utf32le utf32be; do
      [[ -s $work/list-$enc ]] || continue
      xargs -0 iconv -f "${enc^^}" -t UTF-8 <"$work/list-$enc" | grep -aoE "$PATTERN"
    done
  } | keep_rows
}

peer_rg() {
  {
    rg -a --no-ignore --hidden --no-messages -o -N --no-filename --ignore-file "$work/skip-rg" "$PATTERN" "$1/vcf"
    local enc
    for enc in utf32le utf32be; do
      [[ -s $work/list-$enc ]] || continue
      xargs -0 iconv -f "${enc^^}" -t UTF-8 <"$work/list-$enc" | rg -a -o -N "$PATTERN"
    done
  } | keep_rows
}
export -f peer_grep peer_rg keep_rows
export work PATTERN

# measure NAME OUTFILE CMD...: runs CMD once under /usr/bin/time with standard output to
# OUTFILE, then $runs times under hyperfine (output discarded); sets best_s (best wall
# seconds, from hyperfine), peak_kb (peak RSS of the largest single process, from
# /usr/bin/time) and failed (1 when the measured run exited non-zero).
measure() {
  local name=$1 out=$2; shift 2
  failed=0
  /usr/bin/time -f '%M' -o "$work/time" "$@" >"$out" 2>"$work/stderr" || {
    failed=1
    echo "  $name failed: $(grep -v '^Command exited' "$work/stderr" | head -n 3 | cut -c1-200)"
  }
  peak_kb=$(tail -n 1 "$work/time")
  # The exported peer functions need bash as hyperfine's shell.
  hyperfine --shell bash --runs "$runs" --ignore-failure --style none \
    --export-json "$work/hyperfine.json" "$(printf '%q ' "$@")" >/dev/null
  best_s=$(python3 -c 'import json, sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["min"])' \
    "$work/hyperfine.json")
}

mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / s / 1e6 : 0) }'; }
ratio() { awk -v p="$1" -v c="$2" 'BEGIN { printf "%.2f", (c > 0 ? p / c : 0) }'; }
meets() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v >= t) }' && echo "met" || echo "NOT met"; }

# bench_corpus KIND: times the companion (1 job, 2 jobs, default) and both peers on
# bench/corpus-KIND and prints the table.
bench_corpus() {
  local kind=$1 dir=$repo/bench/corpus-$1
  local bytes files
  bytes=$(awk -F'\t' '{ s += $3 } END { print s }' "$dir/manifest.tsv")
  files=$(wc -l <"$dir/manifest.tsv")
  echo
  echo "== $kind corpus: $files files, $bytes bytes ($(awk -F'\t' '{ n[$2]++ } END { for (e in n) printf "%s %d, ", e, n[e] }' "$dir/manifest.tsv" | sed 's/, $//'))"
  prepare_peer_lists "$dir"
  echo "warming the page cache..."
  find "$dir/vcf" -type f -print0 | xargs -0 cat >/dev/null

  # The companion walks the folder itself when it can; otherwise it gets the manifest's
  # paths through --files-from (untimed, like the peers' encoding lists).
  local input=("$dir/vcf")
  mkdir -p "$work/probe"
  if ! "$cli" "$work/probe" >/dev/null 2>&1; then
    awk -F'\t' -v d="$dir" '{ print d "/" $1 }' "$dir/manifest.tsv" >"$work/paths"
    input=(--files-from "$work/paths")
    echo "the companion does not take folders: it reads the manifest's paths with --files-from"
  fi

  declare -gA secs mem rows bad
  local names=(cli-jobs1 cli-jobs2 cli-default grep rg)
  measure cli-jobs1 "$work/out-cli-jobs1" "$cli" --jobs 1 "${input[@]}"
  secs[cli-jobs1]=$best_s mem[cli-jobs1]=$peak_kb bad[cli-jobs1]=$failed
  measure cli-jobs2 "$work/out-cli-jobs2" "$cli" --jobs 2 "${input[@]}"
  secs[cli-jobs2]=$best_s mem[cli-jobs2]=$peak_kb bad[cli-jobs2]=$failed
  measure cli-default "$work/out-cli-default" "$cli" "${input[@]}"
  secs[cli-default]=$best_s mem[cli-default]=$peak_kb bad[cli-default]=$failed
  measure grep "$work/out-grep" bash -c 'peer_grep "$0"' "$dir"
  secs[grep]=$best_s mem[grep]=$peak_kb bad[grep]=$failed
  measure rg "$work/out-rg" bash -c 'peer_rg "$0"' "$dir"
  secs[rg]=$best_s mem[rg]=$peak_kb bad[rg]=$failed

  # The ceiling for reading the corpus with two jobs: two cat processes that read
  # half of the files each, at the same time, into /dev/null.
  local half cat2_s=
  half=$(( (files + 1) / 2 ))
  measure cat-x2 /dev/null bash -c 'find "$0/vcf" -type f -print0 | xargs -0 -P 2 -n "$1" cat >/dev/null' "$dir" "$half"
  ((failed)) || cat2_s=$best_s
  # The ideal for --jobs 2: two independent companions with --jobs 1, half of the files each
  # (their output is dropped, so only their time counts).
  local halves_s=
  measure cli-halves /dev/null bash -c 'find "$0/vcf" -type f -print0 | xargs -0 -P 2 -n "$1" "$2" --jobs 1 >/dev/null' "$dir" "$half" "$cli"
  ((failed)) || halves_s=$best_s

  local n ref_rows ref_digest= check
  ref_rows=$(wc -l <"$work/out-cli-jobs1")
  ((digest)) && ref_digest=$(sort "$work/out-cli-jobs1" | md5sum | cut -c1-32)
  printf '%-12s %9s %9s %11s %10s %10s  %s\n' command seconds MB/s peak-MB rows vs-rg-x rows-check
  for n in "${names[@]}"; do
    rows[$n]=$(wc -l <"$work/out-$n")
    check=OK
    [[ ${rows[$n]} == "$ref_rows" ]] || check="MISMATCH (count)"
    ((bad[$n] == 0)) || check="FAILED (exit status)"
    if ((digest)) && [[ $check == OK ]] && [[ $n != cli-jobs1 ]]; then
      [[ $(sort "$work/out-$n" | md5sum | cut -c1-32) == "$ref_digest" ]] || check="MISMATCH (rows differ)"
    fi
    printf '%-12s %9s %9s %11.1f %10s %10s  %s\n' "$n" "${secs[$n]}" "$(mbps "$bytes" "${secs[$n]}")" \
      "$(awk -v k="${mem[$n]}" 'BEGIN { print k / 1024 }')" "${rows[$n]}" \
      "$(ratio "${secs[rg]}" "${secs[$n]}")" "$check"
  done
  [[ -n $cat2_s ]] && echo "two concurrent cat readers: $cat2_s s, $(mbps "$bytes" "$cat2_s") MB/s (what reading alone allows with 2 jobs)"
  [[ -n $halves_s ]] && echo "two companions with --jobs 1 on half of the files each: $halves_s s, $(mbps "$bytes" "$halves_s") MB/s (the ideal for --jobs 2: $(mbps "$bytes" "${secs[cli-jobs2]}") MB/s)"
  echo "ratios (peer seconds / companion seconds; above 1 the companion is faster):"
  for n in cli-jobs1 cli-jobs2 cli-default; do
    echo "  $n: vs ripgrep $(ratio "${secs[rg]}" "${secs[$n]}")x, vs grep $(ratio "${secs[grep]}" "${secs[$n]}")x"
  done
  if ((bad[cli-jobs1] || bad[cli-jobs2] || bad[cli-default])); then
    echo "targets: not judged, the companion failed"
  elif [[ $kind == big ]]; then
    local j1 j2
    j1=$(mbps "$bytes" "${secs[cli-jobs1]}") j2=$(mbps "$bytes" "${secs[cli-jobs2]}")
    echo "target: --jobs 1 >= 1000 MB/s on big files: $j1 MB/s, $(meets "$j1" 1000)"
    echo "target: --jobs 2 >= 1800 MB/s on big files: $j2 MB/s, $(meets "$j2" 1800)"
  else
    local r
    r=$(ratio "${secs[rg]}" "${secs[cli-default]}")
    echo "target: default jobs >= 5x the ripgrep pipeline on small files: ${r}x, $(meets "$r" 5)"
  fi
}

# bench_memory ENCODING: peak memory of the companion on one big file, generated and deleted.
bench_memory() {
  local enc=$1 dir=$repo/bench/corpus-memory
  mkdir -p "$dir"
  local file=$dir/single-$enc.vcf
  echo
  echo "== peak memory, one $memory_size file in $enc"
  python3 "$here/gen_corpus.py" single --encoding "$enc" --size "$memory_size" --out "$file" --seed "$seed" --quiet
  local bytes
  bytes=$(stat -c %s "$file")
  local saved_runs=$runs
  runs=1
  measure "memory-$enc" "$work/out-memory" "$cli" "$file"
  runs=$saved_runs
  rm -f "$file"
  rmdir "$dir" 2>/dev/null || true
  if ((failed)); then
    echo "target: not judged, the companion failed"
    return
  fi
  local mb
  mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
  echo "$bytes bytes, $best_s s ($(mbps "$bytes" "$best_s") MB/s, cache warm from writing), $(wc -l <"$work/out-memory") rows, peak $mb MB"
  echo "target: peak memory < 64 MB on a $memory_size file: $(awk -v m="$mb" 'BEGIN { exit !(m < 64) }' && echo met || echo "NOT met")"
}

echo "quorvane-cli: $cli"
echo "machine: $(nproc) cores, $(uname -r); $(rg --version | head -1); $(grep --version | head -1)"
echo "runs per command: $runs (best wall time kept)"

if has_part big; then
  ensure_corpus big "$big_size" "$big_files"
  bench_corpus big
fi
if has_part small; then
  ensure_corpus small "$small_size" "$small_files"
  bench_corpus small
fi
if has_part memory; then
  bench_memory utf8-bom
  bench_memory utf16le
fi
echo
echo "report saved to $report"
