#!/usr/bin/env bash
# Installs, from Debian 12's packages, whatever the build, the tests and the
# benchmarks need and the machine lacks. Safe to run again; quiet when nothing
# is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  fonts-liberation
  xvfb xauth xdotool xclip
  python3-pyatspi at-spi2-core dbus-x11
  hyperfine ripgrep time python3
  dpkg-dev lintian man-db bash-completion parallel locales
  libphonenumber-dev libicu-dev python3-phonenumbers
  gnumeric ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
