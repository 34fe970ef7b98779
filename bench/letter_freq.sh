#!/usr/bin/env bash
# Builds the optimised tree and runs the letter-frequency benchmark (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh release >/dev/null
build/release/bin/LetterFreqBench "$@"
