#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running polycart
# need (Debian 12, as root). Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev libcurl4-openssl-dev libzip-dev libpng-dev libssl-dev zlib1g-dev
  cc65 retroarch-dev sox
  clang-format codespell
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The emulator core for the runtime tests, unpacked into tools/emu without
# the desktop packages its Debian package would pull in.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$here/tools/emu/setup.sh" ]; then
  bash "$here/tools/emu/setup.sh"
fi
