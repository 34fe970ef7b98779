#!/usr/bin/env bash
# Reading speed of posterior IBD files (target: at least 100 MB/s of posterior text), and the peak
# memory of Tallowin over 22 chromosomes against one (target: about 1, one chromosome at a time).
#   bench/posterior_parse.sh [MB] [RUNS] [LOCI] [HAPLOS]     (default 200 3 100000 200)
# Needs the release build (./setup.sh release). Files go to $BENCH_DIR (default /tmp/posterior_bench).
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-200}
runs=${2:-3}
loci=${3:-100000}
haplos=${4:-200}
bin=${BUILD_DIR:-build/release}/bin
dir=${BENCH_DIR:-/tmp/posterior_bench}
rm -rf "$dir"
mkdir -p "$dir"
"$bin/PosteriorParseBench" parse "$dir" "$mb" "$runs"
"$bin/PosteriorParseBench" memory "$dir/memory" "$bin/Tallowin" "$loci" "$haplos"
rm -rf "$dir"
