#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: optimised, and under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
# Tests run as many at a time as the build has jobs (BUILD_JOBS, default the cores, at most 8).
cores=$(nproc)
jobs=${BUILD_JOBS:-$((cores < 8 ? cores : 8))}
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for kind in release asan; do
  echo "== $kind build"
  ./setup.sh "$kind"
  echo "== $kind tests"
  ctest --test-dir "build/$kind" -j "$jobs" --output-on-failure --timeout 900
done
