#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds one build tree.
#   ./setup.sh [release|asan|aarch64]
# aarch64 is the cross-build for 64-bit ARM Linux, whose tests run under the user-mode emulator
# (./cross-aarch64.sh runs and checks it).
# BUILD_JOBS sets the number of parallel build jobs (default: the number of cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")"

# The packages a build needs, through apt-get, only those not installed yet. Every name carries
# its architecture: where the arm64 libraries of the cross-build are installed beside the
# machine's own, a bare name is ambiguous and dpkg answers neither yes nor no.
install_packages() {
  local kind=$1
  local arch
  arch=$(dpkg --print-architecture)
  local packages=()
  for p in g++ cmake make zlib1g-dev libbz2-dev libgtest-dev; do packages+=("$p:$arch"); done
  if [ "$kind" = aarch64 ]; then
    packages+=("g++-aarch64-linux-gnu:$arch" "qemu-user:$arch" zlib1g-dev:arm64 libbz2-dev:arm64 libgtest-dev:arm64)
  fi
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$kind" = aarch64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
      dpkg --add-architecture arm64
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

# Configures build/<kind> (extra CMake settings from CMAKE_EXTRA) and builds it.
configure_and_build() {
  local kind=$1
  local cores
  cores=$(nproc)
  local jobs=${BUILD_JOBS:-$((cores < 8 ? cores : 8))}
  case "$kind" in
    release) cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-} >/dev/null ;;
    asan)    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON ${CMAKE_EXTRA:-} >/dev/null ;;
    aarch64) cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
               -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-} >/dev/null ;;
  esac
  cmake --build "build/$kind" -j "$jobs"
}

kind=${1:-release}
case "$kind" in
  release|asan|aarch64) ;;
  *) echo "usage: ./setup.sh [release|asan|aarch64]" >&2; exit 2 ;;
esac
install_packages "$kind"
configure_and_build "$kind"
