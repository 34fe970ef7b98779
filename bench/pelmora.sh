#!/usr/bin/env bash
# Builds the optimised tree and prints the time per simulated pair at 50,000 and 100,000 loci and
# their ratio. Optional argument: pairs per timing round (default 100).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh release >/dev/null
build/release/bin/PelmoraBench "$@"
