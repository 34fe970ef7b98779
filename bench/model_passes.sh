#!/usr/bin/env bash
# The factorial passes per model size, linear-space engine against log-space engine; prints the
# ratios, the deviations against the tolerances and the fallbacks.
#   bench/model_passes.sh [loci] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/ModelPassesBench ] || ./setup.sh release >/dev/null
cmake --build build/release --target ModelPassesBench >/dev/null
build/release/bin/ModelPassesBench "${1:-60000}" "${2:-3}"
