#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds one build tree.
#   ./setup.sh [release|asan]
# BUILD_JOBS sets the number of parallel build jobs (default: the number of cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")"

# The packages the build needs, through apt-get, only those not installed yet.
install_packages() {
  local packages=(g++ cmake make zlib1g-dev libbz2-dev libgtest-dev)
  # Named with the machine's architecture: where another one's libraries are installed too (the
  # aarch64 cross-build), the bare name is ambiguous and dpkg answers neither yes nor no.
  local arch
  arch=$(dpkg --print-architecture)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p:$arch" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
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
  esac
  cmake --build "build/$kind" -j "$jobs"
}

kind=${1:-release}
case "$kind" in
  release|asan) ;;
  *) echo "usage: ./setup.sh [release|asan]" >&2; exit 2 ;;
esac
install_packages
configure_and_build "$kind"
