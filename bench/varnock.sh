#!/usr/bin/env bash
# Varnock end to end on 1,000 haplotypes x 20,000 loci: share of loading and tables, peak memory,
# outputs against the plain form.
#   bench/varnock.sh [loci] [haplotypes]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/VarnockBench ] || ./setup.sh release >/dev/null
cmake --build build/release --target VarnockBench Varnock >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bin/VarnockBench build/release/bin/Varnock "$work" "${1:-20000}" "${2:-1000}"
