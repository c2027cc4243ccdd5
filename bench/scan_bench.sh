#!/usr/bin/env bash
# Times the folder walk against find(1) on the same warm tree: 100,000 files in
# 10,000 folders (100 folders of 99 subfolders, 10 files in each folder: 7
# "*.vcf", 1 "*.VCF", 2 others). Prints the times and the ratios walk/find:
# the walk as the companion runs it by default (one thread per core: the
# walking thread plus helpers testing the files) and on one thread.
# Usage: bench/scan_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=bench/corpus-scan
walker=$build/bin/scan_walk
window=$build/bin/window_bench
for tool in "$walker" "$window"; do
  [[ -x $tool ]] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
done

if [[ ! -f $corpus/.complete ]]; then
  rm -rf "$corpus"
  python3 - "$corpus" <<'PY'
import os, sys
root = sys.argv[1]
names = [f"card{i}.vcf" for i in range(7)] + ["CARD7.VCF", "photo.jpg", "notes.txt"]
def fill(folder):
    os.makedirs(folder, exist_ok=True)
    for n in names:
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b"BEGIN:VCARD\r\nTEL:555 0100\r\nEND:VCARD\r\n")
for top in range(100):
    t = os.path.join(root, f"group{top:03d}")
    fill(t)
    for sub in range(99):
        fill(os.path.join(t, f"person{sub:02d}"))
open(os.path.join(root, ".complete"), "w").close()
PY
fi

folders=$(find "$corpus" -type d | wc -l)
files=$(find "$corpus" -type f ! -name .complete | wc -l)
echo "tree: $files files in $((folders - 1)) folders below $corpus"
echo "find: $(find "$corpus" -iname '*.vcf' | wc -l) matches; walk: $("$walker" "$corpus")"

json=$(mktemp)
window_times=$(mktemp)
trap 'rm -f "$json" "$window_times"' EXIT
# The window's scan, timed inside the program; two warm-up presses first.
for run in $(seq 1 17); do
  out=$(QT_QPA_PLATFORM=offscreen "$window" scan "$PWD/$corpus" 2>/dev/null)
  ((run > 2)) && echo "$out" >>"$window_times"
done
hyperfine -N --warmup 3 --runs 15 --export-json "$json" \
  -n find "find $corpus -iname *.vcf" \
  -n walk "$walker $corpus" \
  -n walk-one-thread "$walker $corpus --helpers 0" >/dev/null
python3 - "$json" "$window_times" <<'PY'
import json, statistics, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
f = r["find"]
print(f"find: {f['mean']*1000:.1f} ms ± {f['stddev']*1000:.1f}")
for name in ("walk", "walk-one-thread"):
    w = r[name]
    print(f"{name}: {w['mean']*1000:.1f} ms ± {w['stddev']*1000:.1f}, ratio {name}/find: {w['mean']/f['mean']:.2f}")
def values(key):
    return [line.split()[1] for line in open(sys.argv[2]) if line.startswith(key + " ")]
secs = [float(v) for v in values("seconds")]
stalls = [float(v) for v in values("longest_stall_ms")]
entries = set(values("entries"))
mean = statistics.mean(secs)
print(f"window scan: {mean*1000:.1f} ms ± {statistics.stdev(secs)*1000:.1f} ({len(secs)} presses, "
      f"{'/'.join(sorted(entries))} entries, longest stall {max(stalls):.1f} ms), "
      f"ratio window/find: {mean/f['mean']:.2f}")
print("goal: at most 1.5")
# On a shared machine wall time follows the other jobs' load; CPU time does not.
fc = f["user"] + f["system"]
for name in ("walk", "walk-one-thread"):
    w = r[name]
    wc = w["user"] + w["system"]
    print(f"CPU time (user+sys): find {fc*1000:.1f} ms, {name} {wc*1000:.1f} ms, ratio {wc/fc:.2f}")
PY
