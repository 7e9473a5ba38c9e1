#!/usr/bin/env bash
# Builds Tallowin and runs it on the demo volumes: with a display, the desktop window with
# the volumes as drives E: and F:; without one, the command line scans each volume and
# recovers its deleted files into a folder under /tmp.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

work=$(mktemp -d /tmp/tallowin-demo.XXXXXX)
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

# With a display, the desktop window opens on the demo volumes, mapped as E: and F:.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  gzip -dc resources/demo/demo-fat32.img.gz > "$work/demo-fat32.img"
  gzip -dc resources/demo/demo-ntfs.img.gz > "$work/demo-ntfs.img"
  # The statistics request of a demo run stays on this machine.
  export TALLOWIN_STATS_URL="${TALLOWIN_STATS_URL:-http://127.0.0.1:9/install}"
  exec ./build/src/tallowin --no-auto-drives \
    --drive "E:=$work/demo-fat32.img" --drive "F:=$work/demo-ntfs.img"
fi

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
