#!/usr/bin/env bash
# Builds the libFuzzer harnesses in build-fuzz/ (clang, AddressSanitizer, UBSan), replays every
# committed reproducer of fuzz/crashes/<harness>/, then fuzzes each harness for FUZZ_SECONDS
# (default 30) from its seeds in fuzz/corpus/<harness>/. New inputs go to
# build-fuzz/corpus/<harness>/, crashes to build-fuzz/findings/<harness>/; the seeds are only read.
# FUZZ_BUILD names another build folder (a long run beside a working tree).
# Exits non-zero when a reproducer fails or a harness finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-2}"
build="${FUZZ_BUILD:-build-fuzz}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTALLOWIN_FUZZ=ON -DTALLOWIN_BUILD_TESTS=OFF -DTALLOWIN_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

harnesses=(${FUZZ_HARNESSES:-fat_boot fat_directory mft_record run_list lznt1 attribute_list catalog fat_image ntfs_image fat_patch ntfs_patch partition_table})
status=0
for h in "${harnesses[@]}"; do
  bin="$build/fuzz/fuzz_$h"
  # Compressed seeds (the whole volumes) are unpacked into the working corpus first.
  work="$build/corpus/$h"
  mkdir -p "$work" "$build/findings/$h"
  seeds=()
  if [ -d "fuzz/corpus/$h" ]; then
    for s in fuzz/corpus/"$h"/*; do
      case "$s" in
        *.gz) gzip -dc "$s" > "$work/$(basename "${s%.gz}")" ;;
        *) seeds+=("$s") ;;
      esac
    done
  fi
  max_len=4096
  case "$h" in
    fat_image|ntfs_image) max_len=$((4 << 20)) ;;
    fat_directory|partition_table) max_len=65536 ;;
    lznt1) max_len=70000 ;;  # a unit of 64 KiB stored whole, with its chunk headers
  esac

  if [ -d "fuzz/crashes/$h" ] && [ -n "$(ls -A "fuzz/crashes/$h")" ]; then
    echo "== $h: replaying fuzz/crashes/$h"
    if ! "$bin" -runs=0 fuzz/crashes/"$h"/* >"$build/findings/$h/replay.log" 2>&1; then
      echo "!! $h: a committed reproducer fails; see $build/findings/$h/replay.log"
      status=1
    fi
  fi

  echo "== $h: fuzzing ${seconds}s"
  seed_dirs=()
  [ ${#seeds[@]} -gt 0 ] && seed_dirs=("fuzz/corpus/$h")
  if ! "$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 -rss_limit_mb=4096 \
       -artifact_prefix="$build/findings/$h/" -print_final_stats=1 \
       "$work" "${seed_dirs[@]}" >"$build/findings/$h/fuzz.log" 2>&1; then
    echo "!! $h: finding; see $build/findings/$h/fuzz.log"
    tail -n 40 "$build/findings/$h/fuzz.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/findings/$h/fuzz.log" | tr '\n' ' ' || true
  echo
done
exit $status
