#!/usr/bin/env bash
# Fuzzes each target for a bounded time: scripts/fuzz.sh [seconds-per-target] [target ...]
#
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, then runs each target (all of them
# unless named) for the given seconds (default 20), one per core at a time,
# starting from its saved corpus in fuzz/corpus/<target>/. New inputs found
# along the way stay in build-fuzz/corpus/<target>/. Every finding (crash,
# leak, timeout, out-of-memory) is copied into fuzz/corpus/<target>/ as a
# regression file, which the test build then replays; the script then exits
# non-zero. QUORVANE_WERROR=ON in the environment makes warnings errors, as
# scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(reader phone_candidates tidy_path scramble exporters card_reader number_decision rewrite)
fi

scripts/install-deps.sh
# -O1 -g1: sanitizer builds compile much faster than with -O2 -g, and
# their reports still name files and lines.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DQUORVANE_FUZZ=ON -DQUORVANE_WERROR="${QUORVANE_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

# One libFuzzer process per target, as many at once as there are cores; each
# writes its own log and status, read in target order once all have ended.
fuzz_one() {
  local target=$1 work=build-fuzz/corpus/$1 findings=build-fuzz/findings/$1
  mkdir -p "$work" "$findings"
  set +e
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" \
    >"build-fuzz/fuzz_$target.log" 2>&1
  echo $? >"build-fuzz/fuzz_$target.status"
}

at_once=$(nproc)
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  echo "== fuzz_$target for ${seconds}s"
  fuzz_one "$target" &
done
wait

found=0
for target in "${targets[@]}"; do
  findings=build-fuzz/findings/$target
  status=$(cat "build-fuzz/fuzz_$target.status")
  saved=0
  echo "== fuzz_$target"
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|^#[0-9]+ +DONE|ERROR|SUMMARY' \
    "build-fuzz/fuzz_$target.log" | tail -n 5 || true
  for artifact in "$findings"/*; do
    [ -e "$artifact" ] || continue
    name=regress-$(basename "$artifact")
    cp "$artifact" "fuzz/corpus/$target/$name"
    echo "finding: fuzz/corpus/$target/$name (log: build-fuzz/fuzz_$target.log)"
    rm "$artifact"
    saved=1
    found=1
  done
  if [ "$status" -ne 0 ] && [ "$saved" -eq 0 ]; then
    echo "fuzz_$target stopped with status $status (log: build-fuzz/fuzz_$target.log)"
    found=1
  fi
done
exit "$found"
