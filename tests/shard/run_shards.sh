#!/usr/bin/env bash
# Sharded scans give exactly the unsharded result: a generated collection of
# 80 structures (40 and a moved copy of each) is scanned whole, then as three shards under GNU parallel
# (and, where a one-node Slurm is running, as a job array), and the merged
# shards are compared with the whole, for -top and for -min.
#   tests/shard/run_shards.sh [BUILD_DIR]
set -eu -o pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
if [ ! -x "$build/bench/make_inputs" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTJ_BUILD_BENCH=ON -DTJ_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 >/dev/null
fi
command -v parallel >/dev/null || { echo "needs GNU parallel (Debian: parallel)" >&2; exit 1; }
tjsearch=$(realpath "$build/search/TJSearch")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/set"
for n in $(seq 120 40 1680); do "$build/bench/make_inputs" "$work/set" "$n" >/dev/null; done
rm -f "$work"/set/*.xyz
ls "$work"/set/*.pdb > "$work/list.txt"
# The query: alpha carbons 31-40 of one structure of the set.
awk '/^ATOM/ && substr($0,13,4)==" CA " { if (++n >= 31 && n <= 40) print substr($0,31,8), substr($0,39,8), substr($0,47,8) }' \
  "$work/set/res520.pdb" > "$work/query.xyz"
echo "collection: $(wc -l < "$work/list.txt") structures"

for pick in "-top 25" "-min 0.6" "-top 25 -abs"; do
  "$tjsearch" -scan -if "$work/query.xyz" -ipl "$work/list.txt" $pick -olog /dev/null > "$work/whole.tsv"
  rm -f "$work"/shard_*.tsv
  seq 1 3 | parallel "$tjsearch" -scan -if "$work/query.xyz" -ipl "$work/list.txt" $pick \
    -shard {}/3 -olog /dev/null -o "$work/shard_{}.tsv"
  "$tjsearch" -merge $pick "$work"/shard_1.tsv "$work"/shard_2.tsv "$work"/shard_3.tsv > "$work/merged.tsv"
  if ! cmp -s "$work/whole.tsv" "$work/merged.tsv"; then
    diff "$work/whole.tsv" "$work/merged.tsv" | head >&2
    echo "shards ($pick) differ from the whole run" >&2
    exit 1
  fi
  echo "GNU parallel, 3 shards, $pick: merged = whole ($(($(wc -l < "$work/whole.tsv") - 1)) hits)"
done

if command -v sbatch >/dev/null && sinfo -h >/dev/null 2>&1; then
  jobdir="$work/slurm"
  mkdir -p "$jobdir"
  TJSEARCH="$tjsearch" sbatch --wait --array=1-3 --chdir="$work" examples/slurm_array.sh \
    "$work/query.xyz" "$work/list.txt" "$jobdir" 25 >/dev/null
  "$tjsearch" -scan -if "$work/query.xyz" -ipl "$work/list.txt" -top 25 -olog /dev/null > "$work/whole.tsv"
  "$tjsearch" -merge -top 25 "$jobdir"/shard_*.tsv > "$work/merged.tsv"
  cmp -s "$work/whole.tsv" "$work/merged.tsv" || { echo "Slurm shards differ" >&2; exit 1; }
  echo "Slurm job array, 3 tasks: merged = whole"
else
  echo "Slurm: no running cluster here (sbatch/sinfo), array script not run"
fi
echo "shards: all merged results equal the unsharded run"
