#!/usr/bin/env bash
# Builds Tallowin and runs every test: the normal build, then the core and its tests again
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

# The statistics request never leaves this machine during tests.
export TALLOWIN_STATS_URL="${TALLOWIN_STATS_URL:-http://127.0.0.1:9/install}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOWIN_WERROR=$werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLOWIN_SANITIZE=ON \
      -DTALLOWIN_BUILD_APP=OFF -DTALLOWIN_WERROR=$werror >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The fuzz harnesses: committed reproducers replayed, then each harness fuzzed for a while.
FUZZ_SECONDS=20 ./fuzz/run.sh

# The Windows build under wine, checked against the Linux build's finds and bytes.
./tools/test-windows.sh build/src/tallowin-cli
