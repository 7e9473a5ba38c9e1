#!/usr/bin/env bash
# The Windows side: cross-builds the core, tallowin-cli.exe, the window's Win32 side and their
# tests with mingw-w64, runs the tests under wine in a throw-away prefix (whose registry they
# may change), then makes each generated test volume a real drive letter of that prefix and
# checks that the Windows program's finds and recovered bytes equal the Linux program's, and
# that its settings land in the registry.
# Usage: tools/test-windows.sh [LINUX_CLI]   (default: build/src/tallowin-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./tools/install-deps.sh

linux_cli="$(realpath "${1:-build/src/tallowin-cli}")"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S tests/windows -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DTALLOWIN_WERROR=$werror >/dev/null
cmake --build build-win -j "$(nproc)"
win_cli="$root/build-win/tallowin/src/tallowin-cli.exe"
win_tests="$root/build-win/tallowin_win_tests.exe"

work="$(mktemp -d)"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh, silent wine: no display, no debug channels, no offer to fetch Mono or Gecko.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Both programs keep their settings and caches in the throw-away folder.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
started=$SECONDS
wineboot -i >/dev/null 2>&1
# Windows without a display: the null driver still lets the tests create and find windows.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
echo "wine prefix ready in $((SECONDS - started)) s"

# The fixtures, unpacked where the Windows tests find them (wine shows / as Z:).
mkdir -p "$work/fixtures/generated"
for f in tests/fixtures/*.gz tests/fixtures/generated/*.img.gz; do
  relative=${f#tests/fixtures/}
  gzip -dc "$f" >"$work/fixtures/${relative%.gz}"
done
export TALLOWIN_UNPACKED_FIXTURES="Z:$work/fixtures"

# A drive letter made from an image: "x::" is the device (\\.\X:), "x:" the folder its files
# would be in. Nothing mounts the image, as on the Linux side, so neither side lists folders.
make_drive() {  # letter image
  local letter=$1 image=$2
  mkdir -p "$work/drive-$letter"
  ln -s "$image" "$WINEPREFIX/dosdevices/$letter::"
  ln -s "$work/drive-$letter" "$WINEPREFIX/dosdevices/$letter:"
}
# How the Windows program is pointed at each volume. Wine names the file system of a drive
# after the host folder behind "x:" (NTFS for any ordinary folder) and not after the image
# behind "x::", so only the NTFS volume can be a drive letter here; the FAT volumes are read
# as image files, through the same CreateFileW and ReadFile calls.
volumes=(ntfs-basic fat32-basic fat16-basic)
declare -A windows_source=(
  [ntfs-basic]=X:
  [fat32-basic]="Z:$work/fixtures/generated/fat32-basic.img"
  [fat16-basic]="Z:$work/fixtures/generated/fat16-basic.img"
)
make_drive x "$work/fixtures/generated/ntfs-basic.img"

status=0
started=$SECONDS
TALLOWIN_TEST_REAL_REGISTRY=1 TALLOWIN_TEST_DRIVE=X: \
  TALLOWIN_TEST_DRIVE_IMAGE="Z:$work/fixtures/generated/ntfs-basic.img" \
  wine "$win_tests" --gtest_brief=1 || status=1
echo "Windows tests ran in $((SECONDS - started)) s"

# The finds without what depends on the drive letter or the local date format.
comparable='[.[] | {name, path: (.path | sub("^[A-Za-z]:"; "")), size, section, category, locator, recycled}]
            | sort_by(.path, .name, .locator)'
for volume in "${volumes[@]}"; do
  image="$work/fixtures/generated/$volume.img"
  drive="${windows_source[$volume]}"
  before=$(sha256sum "$image" | cut -d' ' -f1)

  "$linux_cli" --no-auto-drives scan --json "$image" >"$work/$volume.linux.json"
  wine "$win_cli" --no-auto-drives scan --json "$drive" >"$work/$volume.windows.json"
  finds=$(jq length "$work/$volume.linux.json")
  if [ "$finds" -eq 0 ] || ! diff <(jq -S "$comparable" "$work/$volume.linux.json") \
                                   <(jq -S "$comparable" "$work/$volume.windows.json"); then
    echo "FAIL $volume: the finds of $drive under wine differ from Linux ($finds on Linux)" >&2
    status=1
  fi

  # Both builds must end a recovery the same way: 0 when every find was restored, 5 when one was
  # not (an empty file, say), and never anything else.
  linux_status=0 windows_status=0
  # The reports go beside the save folders, which then hold the recovered files alone.
  "$linux_cli" --no-auto-drives recover "$image" --to "$work/$volume.linux" --report "$work/$volume.linux.csv" \
    >/dev/null 2>&1 || linux_status=$?
  wine "$win_cli" --no-auto-drives recover "$drive" --to "Z:$work/$volume.windows" \
    --report "Z:$work/$volume.windows.csv" >/dev/null 2>&1 || windows_status=$?
  if [ "$linux_status" -ne "$windows_status" ] || { [ "$linux_status" -ne 0 ] && [ "$linux_status" -ne 5 ]; }; then
    echo "FAIL $volume: recover exited $linux_status on Linux and $windows_status under wine" >&2
    status=1
  fi
  recovered=$(find "$work/$volume.linux" -type f | wc -l)
  if [ "$recovered" -eq 0 ] || ! diff -r "$work/$volume.linux" "$work/$volume.windows"; then
    echo "FAIL $volume: the files recovered from $drive differ from Linux's" >&2
    status=1
  fi
  # The reports agree on every find but its original path's drive letter and the date's local format.
  report_fields='[.name, .size, .state, .outcome, .written_as, .sha256] | @json'
  if ! diff <(jq -r "$report_fields" "$work/$volume.linux.jsonl") <(jq -r "$report_fields" "$work/$volume.windows.jsonl"); then
    echo "FAIL $volume: the reports of $drive differ from Linux's" >&2
    status=1
  fi
  # With every find restored, the report has a row for each file written.
  if [ "$linux_status" -eq 0 ] && [ "$(wc -l < "$work/$volume.linux.jsonl")" -ne "$recovered" ]; then
    echo "FAIL $volume: the report has not one row per recovered file" >&2
    status=1
  fi

  # Kept folders: the same tree on both, each file with the same modification time (FAT's
  # wall-clock times read in the one zone both programs share here).
  "$linux_cli" --no-auto-drives recover --keep-folders "$image" --to "$work/$volume.linux-kept" \
    --report "$work/$volume.linux-kept.csv" >/dev/null 2>&1 || true
  wine "$win_cli" --no-auto-drives recover --keep-folders "$drive" --to "Z:$work/$volume.windows-kept" \
    --report "Z:$work/$volume.windows-kept.csv" >/dev/null 2>&1 || true
  kept=$(find "$work/$volume.linux-kept" -mindepth 2 -type f | wc -l)
  if [ "$kept" -eq 0 ] || ! diff -r "$work/$volume.linux-kept" "$work/$volume.windows-kept" \
     || ! diff <(cd "$work/$volume.linux-kept" && find . -type f -printf '%p %T@\n' | sort) \
               <(cd "$work/$volume.windows-kept" && find . -type f -printf '%p %T@\n' | sort); then
    echo "FAIL $volume: the folders kept or the times given under wine differ from Linux's ($kept files in folders)" >&2
    status=1
  fi

  if [ "$(sha256sum "$image" | cut -d' ' -f1)" != "$before" ]; then
    echo "FAIL $volume: the scanned volume changed" >&2
    status=1
  fi
  if [ $status -eq 0 ]; then echo "ok $volume: $finds finds and $recovered recovered files alike on $drive"; fi
done

# What the scans left in wine's registry, as wine's own tool reads it.
settings=$(wine reg query 'HKCU\SOFTWARE\Brindlecore\Tallowin' | tr -d '\r')
for expected in 'LastRun    REG_BINARY' 'nFound    REG_DWORD'; do
  if ! grep -q "$expected" <<<"$settings"; then
    echo "FAIL registry: no \"$expected\" under HKCU\\SOFTWARE\\Brindlecore\\Tallowin" >&2
    echo "$settings" >&2
    status=1
  fi
done
if [ $status -eq 0 ]; then echo "ok registry: LastRun and nFound with their types"; fi
exit $status
