#!/usr/bin/env bash
# Checks the project on 64-bit ARM Linux from an x86-64 machine: cross-builds it for aarch64 into
# build/aarch64, runs the test suite under the user-mode emulator, then runs DemoData, Skerrit,
# Varnock and Tallowin on a small demo panel natively (build/release) and under the emulator and
# compares what they write.
#   ./cross-aarch64.sh
# Exits non-zero on a build error, a failed test or a disagreement. BUILD_JOBS sets the parallel
# jobs, as for ./setup.sh.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
cores=$(nproc)
jobs=${BUILD_JOBS:-$((cores < 8 ? cores : 8))}

echo "== native build"
./setup.sh release
echo "== aarch64 cross-build"
./setup.sh aarch64

echo "== aarch64 tests under the emulator"
# A test that forks ends there, reported skipped: the emulator cannot run a forked child.
log=build/aarch64/ctest.log
status=0
ctest --test-dir build/aarch64 -j "$jobs" --timeout 900 --output-on-failure >"$log" 2>&1 || status=$?
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log")
passed=$(grep -c ' Passed ' "$log" || true)
skipped=$(grep -c '\*\*\*Skipped ' "$log" || true)
echo "tests: ${total:-?} in all, $passed run and passed, $skipped fork and could not run under the emulator"
if [ "$status" -ne 0 ] || [ "$((passed + skipped))" != "${total:-x}" ]; then
  sed -n '/The following tests FAILED/,$p' "$log"
  echo "FAILED: the test suite under the emulator (log in $log)" >&2
  exit 1
fi

echo "== the programs natively and under the emulator"
# The emulator, with the target's libraries where its programs look for them.
emulator="qemu-aarch64 -L /usr/aarch64-linux-gnu"
emu=($emulator)
x86=$root/build/release/bin
arm=$root/build/aarch64/bin
work=$root/build/aarch64-compare
rm -rf "$work"
mkdir -p "$work"/{x86,arm}/{data,pairs,switched,post,counts}
data=$work/x86/data/
disagree=0

# Runs one program quietly; its standard error is kept beside the outputs.
run() {
  local log=$1; shift
  if ! "$@" >"$log.out" 2>"$log.err"; then
    echo "FAILED: $*" >&2
    tail -n 20 "$log.err" >&2
    exit 1
  fi
}

# Byte-for-byte comparison of two trees of outputs.
same_bytes() {
  local what=$1 a=$2 b=$3
  local files differ
  files=$(find "$a" -type f | wc -l)
  differ=$(diff -rq "$a" "$b" | wc -l || true)
  echo "$what: $files files, $differ differ"
  [ "$differ" -eq 0 ] || disagree=1
}

# DemoData's panel from the same seed on both; every later step reads the native one, so each
# program is compared on the same inputs.
run "$work/x86/panel" "$x86/DemoData" panel "$work/x86/data" 2024 100 500
run "$work/arm/panel" "${emu[@]}" "$arm/DemoData" panel "$work/arm/data" 2024 100 500
same_bytes "DemoData panel" "$work/x86/data" "$work/arm/data"

pairs=(fs 2 0 0 hs 1 0 0 cousins 2 1 1)
names=()
for ((k = 0; k < ${#pairs[@]}; k += 4)); do
  name=${pairs[k]}
  for side in x86 arm; do
    if [ $side = x86 ]; then prog=("$x86/DemoData"); else prog=("${emu[@]}" "$arm/DemoData"); fi
    run "$work/$side/pairs_$name" "${prog[@]}" pairs "$data" 7 "${pairs[k + 1]}" "${pairs[k + 2]}" "${pairs[k + 3]}" \
      1 "$work/$side/pairs/${name}_"
  done
  names+=("${name}_0")
done
same_bytes "DemoData pairs" "$work/x86/pairs" "$work/arm/pairs"

for p in "${names[@]}"; do
  run "$work/x86/skerrit_$p" "$x86/Skerrit" "$data" "$work/x86/pairs/$p" "$work/x86/switched/$p" 0.01
  run "$work/arm/skerrit_$p" "${emu[@]}" "$arm/Skerrit" "$data" "$work/x86/pairs/$p" "$work/arm/switched/$p" 0.01
done
same_bytes "Skerrit" "$work/x86/switched" "$work/arm/switched"

# Varnock with posteriors, six hypotheses, every chromosome of every pair, both sides on the native
# switched pairs.
printf 'u\n1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n' >"$work/varnock.cfg"
printf '1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n' >"$work/tallowin.cfg"
export -f run
export work data x86 arm emulator
for p in "${names[@]}"; do for i in $(seq 1 22); do for side in x86 arm; do echo "$p $i $side"; done; done; done |
  xargs -P "$jobs" -n 3 bash -c 'p=$1; i=$2; side=$3
    if [ $side = x86 ]; then prog=("$x86/Varnock"); else prog=($emulator "$arm/Varnock"); fi
    run "$work/$side/post/varnock_${p}_$i" "${prog[@]}" "$work/varnock.cfg" \
      "${data}Pruned_Cleared_chrom$i.snpprofiledata.bin" "${data}Pruned_Cleared_chrom$i.snpprofiledata.bin" \
      "$work/x86/switched/${p}chrom${i}_pruned" "$work/$side/post/${p}chr$i" demo 1 0.01' _

# The passes agree with the exact form to rounding, within the tolerances stated in the README
# (posteriors 1e-7 absolute, log-likelihoods 1e-12 relative), and the six significant digits
# printed may then differ by one in the last; anything beyond that is a disagreement. Prints the
# files, the values, those that differ and those beyond.
compare_values() {
  local what=$1 suffix=$2 abs=$3 rel=$4
  local values=0 differ=0 beyond=0 files=0 v d x
  for a in "$work"/x86/post/*"$suffix"; do
    files=$((files + 1))
    read -r v d x < <(awk -v other="$work/arm/post/${a##*/}" -v abs="$abs" -v rel="$rel" '
      function mag(x) { return x < 0 ? -x : x }
      function unit(x) { x = mag(x); return x == 0 ? 0 : 10 ^ (int(log(x) / log(10) + 1000) - 1000 - 5) }
      function numeric(s) { return s ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
      BEGIN { FS = "\t" }
      {
        if ((getline line < other) <= 0) { beyond++; next }
        m = split(line, o, "\t")
        if (m != NF) beyond++
        for (j = 1; j <= NF && j <= m; ++j) {
          values++
          if ($j == o[j]) continue
          differ++
          if (!numeric($j) || !numeric(o[j])) { beyond++; continue }
          big = mag($j) > mag(o[j]) ? mag($j) : mag(o[j])
          if (mag($j - o[j]) > abs + rel * big + 1.5 * unit(big)) beyond++
        }
      }
      END { if ((getline line < other) > 0) beyond++; print values + 0, differ + 0, beyond + 0 }' "$a")
    values=$((values + v)) differ=$((differ + d)) beyond=$((beyond + x))
  done
  echo "$what: $files files, $values printed values, $differ differ, $beyond of them beyond the stated agreement"
  [ "$beyond" -eq 0 ] || disagree=1
}
compare_values "Varnock log-likelihoods" .logProb 0 1e-12
compare_values "Varnock posteriors" .postibd 1e-7 0

# Tallowin is exact on the same posteriors: both sides read the native ones.
for p in "${names[@]}"; do
  run "$work/x86/tallowin_$p" "$x86/Tallowin" "$data" "$data" "$work/x86/switched/$p" "$work/x86/post/$p" "" \
    "$work/tallowin.cfg" "$work/x86/counts/${p}_" 5 0.9 0.1 0.5 1
  run "$work/arm/tallowin_$p" "${emu[@]}" "$arm/Tallowin" "$data" "$data" "$work/x86/switched/$p" "$work/x86/post/$p" "" \
    "$work/tallowin.cfg" "$work/arm/counts/${p}_" 5 0.9 0.1 0.5 1
done
same_bytes "Tallowin" "$work/x86/counts" "$work/arm/counts"

if [ "$disagree" -ne 0 ]; then
  echo "FAILED: aarch64 and x86-64 disagree (outputs in $work)" >&2
  exit 1
fi
echo "aarch64 and x86-64 agree."
