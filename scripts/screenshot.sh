#!/usr/bin/env bash
# Builds the program and saves a picture of its main window, as it opens, to
# docs/screenshot.png (or the path given), using a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target quorvane-screenshot
output="${1:-docs/screenshot.png}"
mkdir -p "$(dirname "$output")"
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb build/bin/quorvane-screenshot "$output"
echo "Saved $output"
