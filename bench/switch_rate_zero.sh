#!/usr/bin/env bash
# Switch-error rate 0 against 0.01 on chromosome 1 (14,300 loci) of a dense DemoData panel (100
# founders, 5,000 loci per Morgan), for half siblings and other pairs; then Varnock's output files
# with posteriors from the baseline build of the linear kernels against the build the CPU picks.
#   bench/switch_rate_zero.sh [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/SwitchRateZeroBench ] || ./setup.sh release >/dev/null
cmake --build build/release --target SwitchRateZeroBench DemoData Varnock Varnock_baseline >/dev/null
bin=build/release/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/DemoData" panel "$work" 7 100 5000 2>/dev/null
"$bin/DemoData" pairs "$work" 11 1 1 1 3 "$work/hs_" 2>/dev/null
"$bin/DemoData" pairs "$work" 12 1 0 0 6 "$work/half_" 2>/dev/null
"$bin/DemoData" pairs "$work" 13 2 1 1 6 "$work/cousins_" 2>/dev/null
"$bin/DemoData" pairs "$work" 14 0 0 0 4 "$work/unrelated_" 2>/dev/null
pairs=()
for f in "$work"/*chrom1_cleared; do pairs+=("$f"); done
"$bin/SwitchRateZeroBench" "$work/Cleared_chrom1.snpprofiledata.bin" "${1:-5}" "${pairs[@]}"

# The two builds of the kernels on chromosomes 1 and 21, at both rates, with posteriors.
printf 'u\n1 -1 0\n1 0 0\n2 0 0\n2 1 1\n2 2 2\n' >"$work/h.cfg"
identical() {
  cmp -s "$work/out_Varnock_x.logProb" "$work/out_Varnock_baseline_x.logProb" || return 1
  for h in 1_n1_0 1_0_0 2_0_0 2_1_1 2_2_2; do
    cmp -s "$work/out_Varnock_$h.postibd" "$work/out_Varnock_baseline_$h.postibd" || return 1
  done
}
same=0 differ=0
for pair in "${pairs[@]}"; do
  for chrom in 1 21; do
    for rate in 0.01 0; do
      p=${pair/chrom1_/chrom${chrom}_}
      data=$work/Cleared_chrom$chrom.snpprofiledata.bin
      for build in Varnock Varnock_baseline; do
        "$bin/$build" "$work/h.cfg" "$data" "$data" "$p" "$work/out_$build" x 1 "$rate" 2>/dev/null
      done
      if identical; then same=$((same + 1)); else differ=$((differ + 1)); fi
    done
  done
done
echo "Varnock with posteriors on a DemoData panel, baseline kernels against the CPU's pick: $same runs byte-identical, $differ differ (target 0)"
