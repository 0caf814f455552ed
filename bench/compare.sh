#!/usr/bin/env bash
# Times TJscore against the tools a user would pick instead, on generated
# pairs of backbone PDB files, side by side in one run: TMscore (Debian's
# tm-align), a gemmi script, a Biopython script, and the floors `cat` of the
# two files, `wc -l` of them and /bin/true; the same structures as mmCIF
# (TJscore and `wc -l` of them); TJSearch on the coordinate text pair against
# `wc -l`; TJscore -outfmt tsv, which adds the fold measures, against TMscore;
# and the peak memory of TJscore on a stream without newlines.
# Prints medians, ratios (ours / theirs) and peak memory.
#   bench/compare.sh [RESIDUES ...]     (default: 300 1000 2000 50000 500000)
# TMscore is run up to 5000 residues and the Python peers up to 50000; past
# that they take minutes per run.
set -eu
cd "$(dirname "$0")/.."
sizes=${*:-300 1000 2000 50000 500000}

need=""
command -v TMscore >/dev/null || need="$need tm-align"
command -v hyperfine >/dev/null || need="$need hyperfine"
[ -x /usr/bin/time ] || need="$need time"
/usr/bin/python3 -c 'import gemmi' 2>/dev/null || need="$need python3-gemmi"
/usr/bin/python3 -c 'import Bio' 2>/dev/null || need="$need python3-biopython"
if [ -n "$need" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $need
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTJ_BUILD_BENCH=ON -DTJ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() {  # command... -> median wall time in ms over hyperfine runs
  local runs=$1
  shift
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/h.json" "$*" >/dev/null 2>&1
  /usr/bin/python3 -c 'import json,sys; print("%.2f" % (1000*json.load(open(sys.argv[1]))["results"][0]["median"]))' "$work/h.json"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

printf '%-9s %-10s %12s %12s %12s\n' residues tool median_ms ours/theirs peak_MB
for n in $sizes; do
  base=$(build-bench/bench/make_inputs "$work" "$n")
  a=$base.pdb
  b=${base}_moved.pdb
  runs=10
  [ "$n" -ge 50000 ] && runs=5
  ours=$(median_ms $runs build-bench/score/TJscore "$a" "$b")
  row() { printf '%-9s %-10s %12s %12s %12s\n' "$n" "$1" "$2" "$3" "$4"; }
  ratio() { /usr/bin/python3 -c "print('%.3f' % ($ours / $1))"; }
  mb() { /usr/bin/python3 -c "print('%.1f' % ($1 / 1024))"; }
  row TJscore "$ours" 1.000 "$(mb "$(peak_kb build-bench/score/TJscore "$a" "$b")")"
  t=$(median_ms $runs cat "$a" "$b"); row cat "$t" "$(ratio "$t")" "$(mb "$(peak_kb cat "$a" "$b")")"
  t=$(median_ms $runs wc -l "$a" "$b"); row wc-l "$t" "$(ratio "$t")" "$(mb "$(peak_kb wc -l "$a" "$b")")"
  # The same pair as mmCIF: ours/theirs is against TJscore on the PDB pair.
  t=$(median_ms $runs build-bench/score/TJscore "$base.cif" "${base}_moved.cif")
  row TJscore-cif "$t" "$(ratio "$t")" "$(mb "$(peak_kb build-bench/score/TJscore "$base.cif" "${base}_moved.cif")")"
  t=$(median_ms $runs wc -l "$base.cif" "${base}_moved.cif"); row wc-l-cif "$t" "$(ratio "$t")" -
  # Coordinate text: ours/theirs is TJSearch against wc -l of its two files.
  x=$base.xyz
  s=$(median_ms $runs build-bench/search/TJSearch -olog /dev/null -if "$x" -ip "$x")
  t=$(median_ms $runs wc -l "$x" "$x")
  row TJSearch-xyz "$s" "$(/usr/bin/python3 -c "print('%.3f' % ($s / $t))")" \
    "$(mb "$(peak_kb build-bench/search/TJSearch -olog /dev/null -if "$x" -ip "$x")")"
  row wc-l-xyz "$t" - -
  t=$(median_ms $runs /bin/true); row true "$t" "$(ratio "$t")" -
  if [ "$n" -le 5000 ]; then
    t=$(median_ms 3 TMscore "$a" "$b"); row TMscore "$t" "$(ratio "$t")" "$(mb "$(peak_kb TMscore "$a" "$b")")"
    # The fold measures (TM-score, GDT-TS, GDT-HA, lDDT) come with -outfmt
    # tsv: ours/theirs here is that run against TMscore, which reports
    # the first three.
    f=$(median_ms $runs build-bench/score/TJscore "$a" "$b" -outfmt tsv)
    row TJscore-tsv "$f" "$(/usr/bin/python3 -c "print('%.3f' % ($f / $t))")" \
      "$(mb "$(peak_kb build-bench/score/TJscore "$a" "$b" -outfmt tsv)")"
  fi
  if [ "$n" -le 50000 ]; then
    t=$(median_ms 3 /usr/bin/python3 bench/peer_gemmi.py "$a" "$b")
    row gemmi "$t" "$(ratio "$t")" "$(mb "$(peak_kb /usr/bin/python3 bench/peer_gemmi.py "$a" "$b")")"
    t=$(median_ms 3 /usr/bin/python3 bench/peer_biopython.py "$a" "$b")
    row biopython "$t" "$(ratio "$t")" "$(mb "$(peak_kb /usr/bin/python3 bench/peer_biopython.py "$a" "$b")")"
  fi
  rm -f "$base"*
done
# A stream without newlines ends with an error in bounded memory.
base=$(build-bench/bench/make_inputs "$work" 1000)
printf '%-9s %-10s %12s %12s %12s\n' - TJscore-zero - - \
  "$(/usr/bin/python3 -c "print('%.1f' % ($(peak_kb build-bench/score/TJscore "$base.pdb" /dev/zero) / 1024))")"
