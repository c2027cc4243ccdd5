#!/usr/bin/env bash
# Builds the program and starts it. With a display, the window opens; without
# one, the command-line companion runs over the bundled samples instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target quorvane quorvane-cli quorvane_samples quorvane_pointer_images

if [ -x build/bin/quorvane ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/bin/quorvane "$@"
fi

if [ -x build/bin/quorvane ]; then
  echo "No display here: running the command-line companion over the bundled samples."
  echo "To open the window, run build/bin/quorvane on a desktop (or: xvfb-run build/bin/quorvane)."
else
  echo "Running the command-line companion over the bundled samples."
fi
exec build/bin/quorvane-cli build/bin/Samples
