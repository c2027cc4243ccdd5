#!/usr/bin/env bash
# Contacts mode (quorvane-cli --contacts) on the big corpus: throughput per core with and
# without a default region, the gain of --jobs 2 (beside what two processes at once get on
# this machine), the same on the corpus as one file (its files' cards in UTF-8, one after
# another, read in pieces by --jobs 2; numbers mode too), peak memory on one big file of
# cards with photos, and a peer measured in the same run:
#
#   peer     bench/contacts_peer.py: the same rows from a small vCard reader in Python and
#            python3-phonenumbers (the same libphonenumber metadata), one process.
#
# Times come from hyperfine (best of --runs on a warm page cache, with the CPU time of that
# run); peak memory from /usr/bin/time. Per-core throughput is bytes over CPU time (user+sys)
# of the --jobs 1 runs; the ratio is peer CPU seconds over companion CPU seconds for the same
# rows (csv, region US). The rows of companion and peer are compared byte for byte on the
# corpus: OK or MISMATCH is printed (MISMATCH makes the script fail).
#
# Usage: bench/run_contacts.sh [options]
#   --cli PATH         companion binary (default $QUORVANE_CLI, else build/bin/quorvane-cli)
#   --parts LIST       any of speed,single,memory (default all three)
#   --big-size SIZE    bytes of the big corpus (default 1G, in bench/corpus-big as run_throughput.sh)
#   --big-files N      files of the big corpus (default 8)
#   --memory-size SIZE size of the single file of the memory run (default 2Gi)
#   --runs N           timed runs per command (default 5)
#   --seed N           corpus seed (default 2021)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
cli=${QUORVANE_CLI:-$repo/build/bin/quorvane-cli}
parts=speed,single,memory
big_size=1G
big_files=8
memory_size=2Gi
runs=5
seed=2021
# The peer needs the system's Python, where python3-phonenumbers lives.
python=/usr/bin/python3
while (($#)); do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --big-size) big_size=$2; shift 2 ;;
    --big-files) big_files=$2; shift 2 ;;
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
"$python" -c 'import phonenumbers' 2>/dev/null || { echo "missing python3-phonenumbers: run scripts/install-deps.sh" >&2; exit 1; }
[[ -x $cli ]] || { echo "no companion at $cli: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$repo/bench/results"
report=$repo/bench/results/contacts-$(date -u +%Y%m%dT%H%M%SZ).txt
exec > >(tee "$report")
export LC_ALL=C

has_part() { [[ ,$parts, == *,$1,* ]]; }

# time_command NAME COMMAND...: best wall time of --runs, with that run's user+sys seconds.
time_command() {
  local name=$1; shift
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    --command-name "$name" "$(printf '%q ' "$@") >/dev/null" >/dev/null 2>&1
  "$python" - "$work/$name.json" >"$work/$name.times" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
best = min(range(len(r["times"])), key=lambda i: r["times"][i])
cpu = (r["user"] + r["system"]) if "user" in r else r["times"][best]
print(f'{r["times"][best]:.3f} {cpu:.3f}')
PY
}

echo "quorvane-cli contacts mode, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) cores, runs=$runs"
echo "companion: $cli"

if has_part speed; then
  dir=$repo/bench/corpus-big
  python3 "$here/gen_corpus.py" big --reuse --out "$dir" --size "$big_size" --files "$big_files" --seed "$seed" --quiet
  mapfile -t files < <(cut -f1 "$dir/manifest.tsv" | sed "s|^|$dir/|")
  bytes=$(cut -f3 "$dir/manifest.tsv" | paste -sd+ | bc)
  echo "corpus: $dir, ${#files[@]} files, $bytes bytes"

  # Rows first: companion and peer must agree byte for byte.
  "$cli" --contacts --region US --format csv --jobs 2 "${files[@]}" >"$work/ours.csv"
  "$python" "$here/contacts_peer.py" --region US "${files[@]}" >"$work/peer.csv"
  rows=$(($(wc -l <"$work/ours.csv") - 1))
  if cmp -s "$work/ours.csv" "$work/peer.csv"; then check=OK; else check=MISMATCH; fi
  echo "rows: $rows, companion vs peer: $check"

  time_command none-1 "$cli" --contacts --region none --jobs 1 "${files[@]}"
  time_command none-2 "$cli" --contacts --region none --jobs 2 "${files[@]}"
  time_command us-1 "$cli" --contacts --region US --jobs 1 "${files[@]}"
  time_command us-2 "$cli" --contacts --region US --jobs 2 "${files[@]}"
  time_command us-csv-1 "$cli" --contacts --region US --format csv --jobs 1 "${files[@]}"
  time_command us-csv-2 "$cli" --contacts --region US --format csv --jobs 2 "${files[@]}"
  # What two cores give here at best: two --jobs 1 processes at once, each on
  # every other file. On a virtual machine whose cores are shared with other
  # guests this can be well under 2x; --jobs 2 is judged against it too.
  halves=()
  for ((i = 0; i < ${#files[@]}; i += 2)); do halves+=("${files[i]}"); done
  others=()
  for ((i = 1; i < ${#files[@]}; i += 2)); do others+=("${files[i]}"); done
  {
    printf '%q ' "$cli" --contacts --region none --jobs 1 "${halves[@]}"; echo '>/dev/null &'
    printf '%q ' "$cli" --contacts --region none --jobs 1 "${others[@]}"; echo '>/dev/null'
    echo wait
  } >"$work/two-processes.sh"
  time_command none-two-processes bash "$work/two-processes.sh"
  peer_runs=$runs; runs=1
  time_command peer "$python" "$here/contacts_peer.py" --region US "${files[@]}"
  runs=$peer_runs

  "$python" - "$work" "$bytes" <<'PY'
import sys
work, size = sys.argv[1], int(sys.argv[2])
t = {n: tuple(map(float, open(f"{work}/{n}.times").read().split())) for n in
     ("none-1", "none-2", "us-1", "us-2", "us-csv-1", "us-csv-2", "none-two-processes", "peer")}
mb = size / 1e6
print(f"{'command':<34}{'wall s':>8}{'cpu s':>8}{'MB/s wall':>11}{'MB/s/core':>11}")
for name, label in (("none-1", "--region none --jobs 1 (lines)"), ("none-2", "--region none --jobs 2 (lines)"),
                    ("us-1", "--region US --jobs 1 (lines)"), ("us-2", "--region US --jobs 2 (lines)"),
                    ("us-csv-1", "--region US --jobs 1 --format csv"), ("us-csv-2", "--region US --jobs 2 --format csv"),
                    ("none-two-processes", "two --jobs 1 at once, none"), ("peer", "peer (python, csv, region US)")):
    wall, cpu = t[name]
    print(f"{label:<34}{wall:8.2f}{cpu:8.2f}{mb / wall:11.0f}{mb / cpu:11.0f}")
print()
print(f"goal >= 1500 MB/s per core, --region none: {mb / t['none-1'][1]:.0f}")
print(f"goal >=  800 MB/s per core, region US csv: {mb / t['us-csv-1'][1]:.0f}")
print(f"goal --jobs 2 >= 1.8x --jobs 1 (wall):     none {t['none-1'][0] / t['none-2'][0]:.2f}x, "
      f"US {t['us-1'][0] / t['us-2'][0]:.2f}x, csv {t['us-csv-1'][0] / t['us-csv-2'][0]:.2f}x")
print(f"this machine's two-core ceiling (wall):    none {t['none-1'][0] / t['none-two-processes'][0]:.2f}x "
      f"(two processes at once on every other file)")
print(f"peer / companion, same csv rows (cpu):     {t['peer'][1] / t['us-csv-1'][1]:.1f}x")
PY
fi

if has_part single; then
  # The big corpus as one file: every file's cards in UTF-8 without a mark, in
  # manifest order (so the same cards as the corpus), and that file cut in two
  # halves at the card start nearest its middle for the two-process ceiling.
  dir=$repo/bench/corpus-big
  python3 "$here/gen_corpus.py" big --reuse --out "$dir" --size "$big_size" --files "$big_files" --seed "$seed" --quiet
  one=$dir/single/one.vcf
  if [[ ! -s $one || $one -ot $dir/manifest.tsv ]]; then
    mkdir -p "$dir/single"
    while IFS=$'\t' read -r path encoding _; do
      case $encoding in
        ascii|utf8) cat "$dir/$path" ;;
        utf8-bom) tail -c +4 "$dir/$path" ;;
        utf16le|utf16be) tail -c +3 "$dir/$path" | iconv -f "${encoding^^}" -t UTF-8 ;;
        utf32le|utf32be) tail -c +5 "$dir/$path" | iconv -f "${encoding^^}" -t UTF-8 ;;
      esac
    done <"$dir/manifest.tsv" >"$one.parts"
    # Written in many small pieces, the file would sit in the page cache in
    # small pages, which cost reading it more system time than the halves
    # below (written at once): one copy makes the three alike.
    cp "$one.parts" "$one"
    rm "$one.parts"
    "$python" - "$one" <<'PY'
import mmap, sys
path = sys.argv[1]
with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
    cut = m.find(b"\nBEGIN:VCARD\r\n", len(m) // 2) + 1
    open(path[:-4] + "-1.vcf", "wb").write(m[:cut])
    open(path[:-4] + "-2.vcf", "wb").write(m[cut:])
PY
  fi
  halves=("${one%.vcf}-1.vcf" "${one%.vcf}-2.vcf")
  single_bytes=$(stat -c %s "$one")
  echo "one file: $one, $single_bytes bytes (the corpus's cards in UTF-8)"
  cmp -s <("$cli" --contacts --region US --format csv --jobs 1 "$one") \
    <("$cli" --contacts --region US --format csv --jobs 2 "$one") && same=OK || same=MISMATCH
  echo "one file, csv --jobs 2 vs --jobs 1: $same"
  [[ $same == OK ]] || check=MISMATCH
  two_processes() { # MODE ARGS...: both halves at once, one process each
    {
      printf '%q ' "$cli" "$@" --jobs 1 "${halves[0]}"; echo '>/dev/null &'
      printf '%q ' "$cli" "$@" --jobs 1 "${halves[1]}"; echo '>/dev/null'
      echo wait
    } >"$work/two-$1.sh"
  }
  for mode in none csv numbers; do
    case $mode in
      none) args=(--contacts --region none) ;;
      csv) args=(--contacts --region US --format csv) ;;
      numbers) args=() ;;
    esac
    time_command "one-$mode-1" "$cli" "${args[@]}" --jobs 1 "$one"
    time_command "one-$mode-2" "$cli" "${args[@]}" --jobs 2 "$one"
    two_processes "$mode" "${args[@]}"
    time_command "one-$mode-halves" bash "$work/two-$mode.sh"
  done
  "$python" - "$work" "$single_bytes" <<'PY'
import sys
work, size = sys.argv[1], int(sys.argv[2])
mb = size / 1e6
print(f"{'one file':<44}{'wall s':>8}{'cpu s':>8}{'MB/s/core':>11}")
for mode, label in (("none", "--contacts --region none"), ("csv", "--contacts --region US --format csv"),
                    ("numbers", "numbers mode")):
    t = {k: tuple(map(float, open(f"{work}/one-{mode}-{k}.times").read().split())) for k in ("1", "2", "halves")}
    for k, what in (("1", "--jobs 1"), ("2", "--jobs 2"), ("halves", "two --jobs 1 at once, a half each")):
        wall, cpu = t[k]
        print(f"{label + ' ' + what:<44}{wall:8.2f}{cpu:8.2f}{mb / cpu:11.0f}")
    print(f"  goal --jobs 2 >= 1.6x --jobs 1 (wall): {t['1'][0] / t['2'][0]:.2f}x; "
          f"--jobs 2 / two processes (wall, goal <= 1.10): {t['2'][0] / t['halves'][0]:.2f}")
PY
fi

if has_part memory; then
  file=$work/one.vcf
  python3 "$here/gen_corpus.py" single --encoding utf8 --size "$memory_size" --out "$file" --seed "$seed" --quiet
  for region in none US; do
    /usr/bin/time -f '%M' -o "$work/rss" "$cli" --contacts --region "$region" --format csv "$file" >/dev/null
    echo "peak memory, one $(stat -c %s "$file")-byte file of cards with photos, --region $region: $(( $(<"$work/rss") / 1024 )) MB (goal < 64 MB)"
  done
  rm -f "$file"
fi

echo "report saved: $report"
[[ ${check:-OK} == OK ]]
