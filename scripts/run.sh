#!/usr/bin/env bash
# The main job: converts the game's demo into demo.nes.
#   scripts/run.sh            fetch the DOS demo into data/ (fetch-demo), then convert it
#   scripts/run.sh DATADIR    convert the data directory DATADIR instead
# A strings.json beside the data (as in DATADIR/strings.json) is used when there
# is one; otherwise the preset reads config/strings.json, which fetch-demo writes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
polycart=${POLYCART:-$here/build/cmd/polycart/polycart}
out=${OUT:-demo.nes}
if [ $# -ge 1 ] && [ -n "$1" ]; then
  data=$1
else
  data=data
  "$polycart" fetch-demo "$data"
fi
strings=()
if [ -f "$data/strings.json" ]; then
  strings=(--strings "$data/strings.json")
fi
"$polycart" convert --config demo "${strings[@]}" --report "${out%.nes}.json" -o "$out" "$data"
