#!/usr/bin/env bash
# Varnock end to end against its log-space copy on 300 founders x 60,000 SNPs over 22 chromosomes,
# ten hypotheses, posteriors off and on: ratios, share of loading and tables, peak memory, outputs;
# then the baseline build of the kernels against the build the CPU picks.
#   bench/varnock.sh [loci] [founders] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/VarnockBench ] || ./setup.sh release >/dev/null
cmake --build build/release --target VarnockBench Varnock Varnock_logspace Varnock_baseline >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bin/VarnockBench build/release/bin/Varnock build/release/bin/Varnock_logspace \
  build/release/bin/Varnock_baseline "$work" \
  "${1:-60000}" "${2:-300}" "${3:-3}"
