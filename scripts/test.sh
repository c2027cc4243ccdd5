#!/usr/bin/env bash
# Checks that every C++ file is formatted, then builds (warnings are errors)
# and runs every test twice: a plain optimised build, then a build under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer. Both replay
# the saved fuzz inputs. Between them, the contacts tests run in a build
# without the contacts fast path. The tests of the threaded parts run a third time under
# ThreadSanitizer; a short fuzzing round ends it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# Each stage's heading says how long the run has taken so far.
stage() { echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s in)"; }
trap 'echo "== Finished in $((SECONDS / 60)) min $((SECONDS % 60)) s"' EXIT

# With ccache a run compiles only what changed since any earlier run on this
# machine, in whatever clone (paths inside the clone count as relative).
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

stage "Formatting (.clang-format)"
# Every tracked C++ file as clang-format would write it; the run stops here
# naming the lines that differ. Fix with: clang-format -i FILE
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

stage "Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WERROR=ON -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Contacts mode as it runs against a libphonenumber without the metadata its
# fast path reads: only the library's public interface, the same rows. Only
# the contacts tests build and run here.
stage "Contacts tests without the fast path (libphonenumber's public interface only)"
nofast_tests=(test_card_reader test_contact_output test_phone_normaliser test_text_decoding test_contacts_companion test_file_rewrite)
cmake -S . -B build-nofast -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WERROR=ON -DQUORVANE_PHONE_FASTPATH=OFF -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-nofast -j "$jobs" --target "${nofast_tests[@]}" quorvane-cli
ctest --test-dir build-nofast --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${nofast_tests[*]}")|cross_check_contacts)\$"

# The sanitizer builds: -O1 -g1 compiles much faster than -O2 -g, and the
# reports still name files and lines.
sanitizer_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja "${sanitizer_build[@]}" -DQUORVANE_WERROR=ON -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# ThreadSanitizer over the tests of the threaded parts only: the ordered
# extraction and the parts run on threads of their own, the folder walk's
# helpers (alone and under the window's event loop) and the companion's
# progress line.
stage "ThreadSanitizer build and tests of the threaded parts"
tsan_tests=(test_parallel_parts test_ordered_extraction test_split_reading test_review_reading test_single_read_folder_layer test_collect_folder_files test_companion test_contacts_companion test_format_window test_format_session test_window_behaviour test_window_close_during_command test_rewrite_companion test_number_decision test_card_review)
cmake -S . -B build-tsan -G Ninja "${sanitizer_build[@]}" -DQUORVANE_WERROR=ON -DQUORVANE_TSAN=ON -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
tsan_pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
# Some kernels place memory where ThreadSanitizer cannot work with it; setarch
# -R turns address randomisation off for the run.
setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$tsan_pattern"

# A short fuzzing round: keeps the libFuzzer build compiling and tries new
# inputs against every target (the saved corpus already ran in both builds).
stage "Fuzzing, 15 s per target"
QUORVANE_WERROR=ON scripts/fuzz.sh 15
