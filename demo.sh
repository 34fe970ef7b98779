#!/usr/bin/env bash
# Sets up and builds, generates the demonstration set, and runs the whole chain of programs on it:
#   Pelmora (pairs of relatives from the reference panel) -> per-chromosome pair files ->
#   Skerrit (phase errors; "_cleared" and "_pruned" pairs) -> Varnock (once per chromosome, on the
#   pruned loci) -> Tallowin (posterior counts),
# and ends with a table of each demo pair's true relationship and the hypothesis with the highest
# log-likelihood over the 22 chromosomes. Everything is written under demo/ (made afresh).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

./setup.sh release
bin=$root/build/release/bin
jobs=$(nproc)
start=$(date +%s)

# Pelmora reads its reference panel from a path fixed when it is built; the demo places its panel
# there, which works for a relative path (taken from Pelmora's working directory).
panelPath=$(sed -n 's/^referencePanelPath:[A-Z]*=//p' build/release/CMakeCache.txt)
case "$panelPath" in
  /*) echo "Pelmora was built to read its panel from $panelPath; the demo needs a relative path:" >&2
      echo "  CMAKE_EXTRA=-DreferencePanelPath=reference.snpprofiledata.bin ./demo.sh" >&2
      exit 1 ;;
esac

demo=$root/demo
rm -rf "$demo"
mkdir -p "$demo"/{data,pelmora,pairs,switched,post,counts,logs}
data=$demo/data/
logs=$demo/logs

# Runs one step with its standard error in a log file; a failure shows the log and stops the demo.
run() {
  local log=$1; shift
  if ! "$@" 2>"$logs/$log.log" >"$logs/$log.out"; then
    echo "FAILED: $*" >&2
    tail -n 20 "$logs/$log.log" >&2
    return 1
  fi
}
export -f run
export logs bin data demo

# The hypotheses: Varnock scores all of them; Tallowin counts the related ones (it has no
# unrelated posteriors to read).
printf 'u\n1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n' >"$demo/varnock.cfg"
printf '1 -1 0\n1 0 0\n2 0 0\n1 1 1\n2 1 1\n' >"$demo/tallowin.cfg"

echo "== Generating the demo set (seed 2024): 400 founders, 22 chromosomes"
run panel "$bin/DemoData" panel "$demo/data" 2024 400 500
sed 's/^/   /' "$logs/panel.log"
[ "$panelPath" = reference.snpprofiledata.bin ] ||
  { mkdir -p "$(dirname "$demo/data/$panelPath")"; ln -sf "$demo/data/reference.snpprofiledata.bin" "$demo/data/$panelPath"; }

# Demo pairs: name, true relationship (a triple), and who makes them.
pairs=()
truth=()
echo "== Unrelated pairs from the generator"
run unrelated "$bin/DemoData" pairs "$demo/data" 7 0 0 0 2 "$demo/pairs/unrelated_"
pairs+=(unrelated_0 unrelated_1)
truth+=("0 0 0" "0 0 0")

echo "== Pelmora: pairs of relatives"
for rel in "parent_child 1 -1 0" "full_sibs 2 0 0" "half_sibs 1 0 0" "cousins 2 1 1"; do
  set -- $rel
  name=$1
  (cd "$demo/data" && run "pelmora_$name" "$bin/Pelmora" "$2" "$3" "$4" 2 "$demo/pelmora/${name}_" 0)
  for k in 0 1; do
    # Pelmora's pairs span the whole genome; the chromosome-by-chromosome programs read one pair
    # file per chromosome.
    run "split_${name}_$k" "$bin/DemoData" split "$demo/data" "$demo/pelmora/${name}_$k" "$demo/pairs/${name}_$k"
    pairs+=("${name}_$k")
    truth+=("$2 $3 $4")
  done
done

echo "== Skerrit: phase errors (probability 0.01 per heterozygous selected locus)"
printf '%s\n' "${pairs[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run skerrit_{} "$bin/Skerrit" "$data" "$demo/pairs/{}" "$demo/switched/{}" 0.01'

echo "== Varnock: ${#pairs[@]} pairs x 22 chromosomes, 6 hypotheses each"
for p in "${pairs[@]}"; do for i in $(seq 1 22); do echo "$p $i"; done; done |
  xargs -P "$jobs" -n 2 bash -c 'p=$1; i=$2
    run "varnock_${p}_$i" "$bin/Varnock" "$demo/varnock.cfg" \
      "${data}Pruned_Cleared_chrom$i.snpprofiledata.bin" "${data}Pruned_Cleared_chrom$i.snpprofiledata.bin" \
      "$demo/switched/${p}chrom${i}_pruned" "$demo/post/${p}chr$i" demo 1 0.01' _

echo "== Tallowin: posterior counts of the related hypotheses"
printf '%s\n' "${pairs[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run tallowin_{} "$bin/Tallowin" "$data" "$data" "$demo/switched/{}" \
    "$demo/post/{}" "" "$demo/tallowin.cfg" "$demo/counts/{}_" 5 0.9 0.1 0.5 1'

describe() {
  case "$1" in
    unrel|"0 0 0") echo "unrelated" ;;
    1_n1_0|"1 -1 0") echo "parent-child" ;;
    1_0_0|"1 0 0") echo "half siblings" ;;
    2_0_0|"2 0 0") echo "full siblings" ;;
    1_1_1|"1 1 1") echo "half first cousins" ;;
    2_1_1|"2 1 1") echo "first cousins" ;;
    *) echo "$1" ;;
  esac
}

echo
echo "Log-likelihoods summed over chromosomes 1 to 22 (files in demo/post, posterior counts in demo/counts);"
echo "the margin is how far the best hypothesis is ahead of the next one:"
printf '%-16s %-20s %-20s %14s %10s\n' pair "true relationship" "best hypothesis" "log-likelihood" margin
correct=0
for k in "${!pairs[@]}"; do
  p=${pairs[$k]}
  files=()
  for i in $(seq 1 22); do files+=("$demo/post/${p}chr${i}_demo.logProb"); done
  read -r label value margin < <("$bin/DemoData" best "${files[@]}")
  t=$(describe "${truth[$k]}")
  b=$(describe "$label")
  [ "$t" = "$b" ] && correct=$((correct + 1))
  printf '%-16s %-20s %-20s %14s %10s\n' "$p" "$t" "$b" "$value" "$margin"
done
echo
echo "$correct of ${#pairs[@]} pairs get their true relationship ($(($(date +%s) - start)) s after the build)."
echo "Pelmora draws new pairs at every run. Close relatives are told apart by wide margins; second- and"
echo "third-degree relatives (half siblings, first and half first cousins) differ in log-likelihood by"
echo "some 5 to 20 over a genome of this size, so now and then one of them goes to a neighbouring hypothesis."
