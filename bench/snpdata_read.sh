#!/usr/bin/env bash
# Reading speed and memory of profile-data files, against the system tools on the same file.
#   bench/snpdata_read.sh [HAPLOS] [LOCI] [RUNS] [DIPLOS]     (default 2000 100000 5 0)
# Needs the release build (./setup.sh release). Files go to $BENCH_DIR (default /tmp/snpdata_bench).
# Prints the two time ratios (reading a plain file / the fresh-storage floor, reading a gzip file /
# gzip -dc; best of RUNS each, warm cache) and the peak memory of the reading process over the data
# set's size. The floor is the same per-haplotype storage obtained and written once with no file: no
# reader that holds the alleles can be faster. The time of cat is printed for information.
set -euo pipefail
cd "$(dirname "$0")/.."
haplos=${1:-2000}
loci=${2:-100000}
runs=${3:-5}
diplos=${4:-0}
bin=${BUILD_DIR:-build/release}/bin/SNPDataReadBench
dir=${BENCH_DIR:-/tmp/snpdata_bench}
mkdir -p "$dir"
plain="$dir/bench.snpprofiledata.bin"
gz="$dir/bench.snpprofiledata.gz"

"$bin" gen "$plain" "$haplos" "$loci" "$diplos"
gzip -c < "$plain" > "$gz"
echo "file: $haplos haplotypes x $loci loci, $diplos diplotypes; plain $(stat -c %s "$plain") bytes, gzip $(stat -c %s "$gz") bytes"

now() { date +%s%N; }
# Best wall times in seconds of RUNS runs of two commands (their output discarded), taken in turn so
# that both see the same state of the machine: sets best_a and best_b.
best_pair() {
  local a="$1" b="$2" ba="" bb=""
  shift 2
  local -a cmd_a cmd_b
  read -r -a cmd_a <<< "$a"
  read -r -a cmd_b <<< "$b"
  for ((r = 0; r < runs; r++)); do
    local t0 t1
    t0=$(now); "${cmd_a[@]}" > /dev/null; t1=$(now)
    if [ -z "$ba" ] || [ $((t1 - t0)) -lt "$ba" ]; then ba=$((t1 - t0)); fi
    t0=$(now); "${cmd_b[@]}" > /dev/null; t1=$(now)
    if [ -z "$bb" ] || [ $((t1 - t0)) -lt "$bb" ]; then bb=$((t1 - t0)); fi
  done
  best_a=$(awk -v ns="$ba" 'BEGIN { printf "%.4f", ns / 1e9 }')
  best_b=$(awk -v ns="$bb" 'BEGIN { printf "%.4f", ns / 1e9 }')
}

cat "$plain" "$gz" > /dev/null  # warm the cache
best_pair "$bin touch $haplos $loci" "$bin read $plain"
t_touch=$best_a t_read=$best_b
best_pair "gzip -dc $gz" "$bin read $gz"
t_gzip=$best_a t_readgz=$best_b
best_pair "cat $plain" "cat $plain"
t_cat=$best_a
read -r _ peak size < <("$bin" read "$plain")
read -r _ peakgz _ < <("$bin" read "$gz")

echo "fresh storage $t_touch s, read plain $t_read s, gzip -dc $t_gzip s, read gzip $t_readgz s, cat $t_cat s"
awk -v a="$t_read" -v b="$t_touch" 'BEGIN { printf "plain read / fresh storage alone: %.2f (target <= 1.5)\n", a / b }'
awk -v a="$t_read" -v b="$t_cat" 'BEGIN { printf "plain read / cat: %.2f (for information)\n", a / b }'
awk -v a="$t_readgz" -v b="$t_gzip" 'BEGIN { printf "gzip read / gzip -dc: %.2f (target <= 1.3)\n", a / b }'
awk -v p="$peak" -v q="$peakgz" -v s="$size" \
  'BEGIN { printf "peak memory / data set size: %.2f plain, %.2f gzip (target <= 1.2; %d bytes in memory)\n", p / s, q / s, s }'
