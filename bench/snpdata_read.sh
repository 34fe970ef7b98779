#!/usr/bin/env bash
# Reading speed and memory of profile-data files, against the system tools on the same file.
#   bench/snpdata_read.sh [HAPLOS] [LOCI] [RUNS] [DIPLOS]     (default 2000 100000 5 0)
# Needs the release build (./setup.sh release). Files go to $BENCH_DIR (default /tmp/snpdata_bench).
# Prints the two time ratios (reading / cat for a plain file, reading / gzip -dc for a gzip file; best
# of RUNS each, warm cache) and the peak memory of the reading process over the data set's size.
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
# Best wall time in seconds of RUNS runs of a command (its output discarded).
best() {
  local b=""
  for ((r = 0; r < runs; r++)); do
    local t0 t1
    t0=$(now); "$@" > /dev/null; t1=$(now)
    local t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v ns="$b" 'BEGIN { printf "%.4f", ns / 1e9 }'
}
catf() { cat "$1"; }
gzdc() { gzip -dc "$1"; }

cat "$plain" "$gz" > /dev/null  # warm the cache
t_cat=$(best catf "$plain")
t_read=$(best "$bin" read "$plain")
t_gzip=$(best gzdc "$gz")
t_readgz=$(best "$bin" read "$gz")
read -r _ peak size < <("$bin" read "$plain")
read -r _ peakgz _ < <("$bin" read "$gz")

t_touch=$(best "$bin" touch "$haplos" "$loci")

echo "cat $t_cat s, read plain $t_read s, gzip -dc $t_gzip s, read gzip $t_readgz s"
echo "fresh storage of the same haplotypes, written once without any file: $t_touch s"
awk -v a="$t_read" -v b="$t_cat" 'BEGIN { printf "plain read / cat: %.2f (target <= 1.3)\n", a / b }'
awk -v a="$t_touch" -v b="$t_cat" 'BEGIN { printf "fresh storage alone / cat: %.2f (the floor of the plain ratio)\n", a / b }'
awk -v a="$t_read" -v b="$t_touch" 'BEGIN { printf "plain read / fresh storage alone: %.2f\n", a / b }'
awk -v a="$t_readgz" -v b="$t_gzip" 'BEGIN { printf "gzip read / gzip -dc: %.2f (target <= 1.3)\n", a / b }'
awk -v p="$peak" -v q="$peakgz" -v s="$size" \
  'BEGIN { printf "peak memory / data set size: %.2f plain, %.2f gzip (target <= 1.2; %d bytes in memory)\n", p / s, q / s, s }'
