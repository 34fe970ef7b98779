#!/usr/bin/env bash
# The factorial passes per model size against a bare loop of the same log-sums; prints the ratios.
#   bench/model_passes.sh [loci]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/ModelPassesBench ] || ./setup.sh release >/dev/null
cmake --build build/release --target ModelPassesBench >/dev/null
build/release/bin/ModelPassesBench "${1:-20000}"
