#!/usr/bin/env bash
# The rewrite (quorvane-cli --rewrite) against contacts mode on the same files, in one run:
#
#   cpu      --rewrite --region US --output-dir DIR --jobs 1 (the proof read included) over
#            the CPU time of --contacts --format csv --region US --jobs 1 (the peer);
#   jobs     --rewrite --output-dir --jobs 2 over --jobs 1 on the small corpus (many files);
#   memory   peak memory of --rewrite --output-dir on one big file of cards with photos.
#
# Times come from hyperfine (best of --runs on a warm page cache, with the CPU time of that
# run); peak memory from /usr/bin/time.
#
# Usage: bench/run_rewrite.sh [options]
#   --cli PATH         companion binary (default $QUORVANE_CLI, else build/bin/quorvane-cli)
#   --parts LIST       any of cpu,jobs,memory (default all three)
#   --big-size SIZE    bytes of the big corpus (default 1G, in bench/corpus-big as run_contacts.sh)
#   --small-size SIZE  bytes of the small corpus (default 100M, in bench/corpus-rewrite-small)
#   --small-files N    files of the small corpus (default 5000)
#   --memory-size SIZE size of the single file of the memory run (default 2Gi)
#   --runs N           timed runs per command (default 3)
#   --seed N           corpus seed (default 2021)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
cli=${QUORVANE_CLI:-$repo/build/bin/quorvane-cli}
parts=cpu,jobs,memory
big_size=1G
small_size=100M
small_files=5000
memory_size=2Gi
runs=3
seed=2021
while (($#)); do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --big-size) big_size=$2; shift 2 ;;
    --small-size) small_size=$2; shift 2 ;;
    --small-files) small_files=$2; shift 2 ;;
    --memory-size) memory_size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no companion at $cli: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
has_part() { [[ ,$parts, == *,$1,* ]]; }

# cpu_of NAME COMMAND...: best wall time of --runs and that run's user+sys seconds.
cpu_of() {
  local name=$1; shift
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    --prepare "rm -rf $work/out" --command-name "$name" "$(printf '%q ' "$@") >/dev/null 2>&1" >/dev/null 2>&1
  python3 - "$work/$name.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
best = min(range(len(r["times"])), key=lambda i: r["times"][i])
print(f'{r["times"][best]:.3f} {r["user"] + r["system"]:.3f}')
PY
}

echo "quorvane-cli --rewrite, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) cores, runs=$runs"

if has_part cpu; then
  dir=$repo/bench/corpus-big
  python3 "$here/gen_corpus.py" big --reuse --out "$dir" --size "$big_size" --seed "$seed" --quiet
  read -r cw cc < <(cpu_of contacts "$cli" --contacts --format csv --region US --jobs 1 "$dir/vcf")
  read -r rw rc < <(cpu_of rewrite "$cli" --rewrite --region US --jobs 1 --quiet --output-dir "$work/out" "$dir/vcf")
  echo "corpus: $dir ($(du -sh "$dir/vcf" | cut -f1))"
  echo "contacts --format csv --region US --jobs 1: wall $cw s, cpu $cc s"
  echo "rewrite --output-dir --region US --jobs 1:  wall $rw s, cpu $rc s"
  python3 -c "print(f'rewrite / contacts cpu: {$rc / $cc:.2f}x')"
fi

if has_part jobs; then
  dir=$repo/bench/corpus-rewrite-small
  python3 "$here/gen_corpus.py" small --reuse --out "$dir" --size "$small_size" --files "$small_files" --seed "$seed" --quiet
  read -r w1 c1 < <(cpu_of jobs1 "$cli" --rewrite --region US --jobs 1 --quiet --output-dir "$work/out" "$dir/vcf")
  read -r w2 c2 < <(cpu_of jobs2 "$cli" --rewrite --region US --jobs 2 --quiet --output-dir "$work/out" "$dir/vcf")
  echo "small corpus: $dir ($(du -sh "$dir/vcf" | cut -f1)); --jobs 1 wall $w1 s, --jobs 2 wall $w2 s"
  python3 -c "print(f'--jobs 2 speed-up: {$w1 / $w2:.2f}x')"
fi

if has_part memory; then
  file=$work/big.vcf
  python3 "$here/gen_corpus.py" single --encoding utf8 --size "$memory_size" --out "$file" --seed "$seed" --quiet
  /usr/bin/time -f "%M" -o "$work/rss" "$cli" --rewrite --region US --jobs 1 --quiet --output-dir "$work/out" "$file"
  echo "one file of $(du -h "$file" | cut -f1): peak memory $(($(cat "$work/rss") / 1024)) MB"
fi
