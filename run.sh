#!/usr/bin/env bash
# Builds Tallowin and runs its main job on the demo volumes: scan each one and recover its
# deleted files into a folder under /tmp.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

work=$(mktemp -d /tmp/tallowin-demo.XXXXXX)
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
cli=./build/src/tallowin-cli
for volume in resources/demo/*.img.gz; do
  name=$(basename "$volume" .img.gz)
  gzip -dc "$volume" > "$work/$name.img"
  echo "== $name"
  "$cli" --no-auto-drives info "$work/$name.img"
  if "$cli" --no-auto-drives scan --help >/dev/null 2>&1 && [ -n "$("$cli" --no-auto-drives scan "$work/$name.img" 2>/dev/null | head -1)" ]; then
    echo "-- deleted files found"
    "$cli" --no-auto-drives scan "$work/$name.img"
    echo "-- recovering into $work/recovered/$name"
    "$cli" --no-auto-drives recover --to "$work/recovered/$name" "$work/$name.img"
  fi
done
echo "Recovered files are in $work/recovered"
