#!/usr/bin/env bash
# Unpacks Debian's Nestopia libretro core into tools/emu/core/ for the
# emulator tests. Installing the package itself would pull in RetroArch and
# its desktop dependencies; the core needs only libc, libm and libstdc++.
# Safe to run again: an unpacked core is kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
core="$here/core"
so="$core/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so"
if [ -f "$so" ]; then
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# apt-get download writes into the working directory; the _apt user must be
# able to write there, or apt warns and downloads unsandboxed.
chmod 0777 "$tmp"
(cd "$tmp" && apt-get download -qq libretro-nestopia) || {
  apt-get update -qq
  (cd "$tmp" && apt-get download -qq libretro-nestopia)
}
mkdir -p "$core"
dpkg-deb -x "$tmp"/libretro-nestopia_*.deb "$core"
test -f "$so"
echo "nestopia core unpacked into $core"
