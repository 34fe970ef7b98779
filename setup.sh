#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds one build tree.
#   ./setup.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make zlib1g-dev libbz2-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release) cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-} >/dev/null ;;
  asan)    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON ${CMAKE_EXTRA:-} >/dev/null ;;
  *) echo "usage: ./setup.sh [release|asan]" >&2; exit 2 ;;
esac
cmake --build "build/$kind" -j "$jobs"
