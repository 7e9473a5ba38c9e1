#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tallowin need, when missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  # fuzzing (libFuzzer and the sanitizer runtimes)
  clang libclang-rt-14-dev
  # test volumes and the reference tools
  dosfstools fdisk mtools ntfs-3g fuse3 sleuthkit gzip xxd
  # the peers of the bench (bench/run.sh): timing, and the hash the restores are compared with
  time openssl
  # screenshots of the window
  xvfb xauth
  # the Windows build: cross compiler, GoogleTest sources, wine to run it, jq to compare
  g++-mingw-w64-x86-64 googletest wine wine64 jq
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
