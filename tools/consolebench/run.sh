#!/usr/bin/env bash
# The console benchmark: builds consolebench (into ./build or $BUILD) and runs
# it over the demo and the full game from $POLYCART_DATA (default
# ../shared/data from the repository root). Arguments go to consolebench,
# for example --games demo, --level-seconds 30, --input FILE, --shots DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$here/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target consolebench >/dev/null
POLYCART_EMU_QUIET=1 exec "$build/tools/consolebench/consolebench" --root "$here" "$@"
