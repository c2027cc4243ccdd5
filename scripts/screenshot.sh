#!/usr/bin/env bash
# Builds the program and saves a picture of its main window, as it opens, to
# docs/screenshot.png (or the path given), and of the Format window over a few
# cards of fictional people, written under a temporary home that is removed
# afterwards, to docs/format-window.png (or the second path given), using a
# virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target quorvane-screenshot
output="${1:-docs/screenshot.png}"
format_output="${2:-docs/format-window.png}"
mkdir -p "$(dirname "$output")" "$(dirname "$format_output")"
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb build/bin/quorvane-screenshot "$output" "$format_output"
echo "Saved $output and $format_output"
