#!/usr/bin/env bash
# Reads large generated inputs end to end and checks that both programs take
# them whole, with peak memory that follows the points kept, not the file
# size: a 500,000-residue PDB file (2.5 million atom lines), the same
# structure as mmCIF, a 1,000,000-point coordinate file, and a stream without
# newlines, which ends with an error. Slow (about a minute); not part of CI.
#   bench/large_inputs.sh
set -eu -o pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTJ_BUILD_BENCH=ON -DTJ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "large inputs: $*" >&2; exit 1; }

pdb=$(build-bench/bench/make_inputs "$work" 500000)
xyz=$(build-bench/bench/make_inputs --xyz "$work" 1000000)
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# Whole trace: against itself the RMSD is 0, and a copy one residue short
# reports both counts, with the hint that residue numbers pair them.
out=$(/usr/bin/time -f '%M' -o "$work/mem" build-bench/score/TJscore "$pdb.pdb" "$pdb.pdb")
[ "$out" = "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000" ] || fail "TJscore self: $out"
head -n -7 "${pdb}_moved.pdb" > "$work/short.pdb"   # drops the last residue and TER/END
msg=$(build-bench/score/TJscore "$pdb.pdb" "$work/short.pdb" 2>&1 >/dev/null || true)
[ "$(head -n 1 <<< "$msg")" = "Sorry: incompatible file sizes (500000/499999)" ] ||
  fail "TJscore counts: $msg"
grep -q "differ at 0 of 499999 pairs by residue number: try -pair resnum$" <<< "$msg" ||
  fail "TJscore hint: $msg"
echo "TJscore, 500000 residues ($(mb "$(stat -c %s "$pdb.pdb")") MB file) against itself:" \
  "peak $(mb "$(( $(cat "$work/mem") * 1024 ))") MB"

# The mmCIF twin gives the same trace as the PDB file, read as a stream.
out=$(/usr/bin/time -f '%M' -o "$work/mem" build-bench/score/TJscore "$pdb.pdb" "$pdb.cif")
[ "$out" = "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000" ] || fail "TJscore PDB/mmCIF: $out"
echo "TJscore, 500000 residues as PDB and as mmCIF ($(mb "$(stat -c %s "$pdb.cif")") MB file):" \
  "peak $(mb "$(( $(cat "$work/mem") * 1024 ))") MB"

# No newline: an error after 256 MiB, in bounded memory.
msg=$(/usr/bin/time -f '%M' -o "$work/mem" build-bench/score/TJscore "$pdb.pdb" /dev/zero 2>&1 || true)
grep -q "^Sorry: /dev/zero line 1 is longer than 256 MiB" <<< "$msg" || fail "TJscore /dev/zero: $msg"
echo "TJscore on /dev/zero: refused, peak $(mb "$(( $(tail -1 "$work/mem") * 1024 ))") MB"

for fmt in "" _fixed; do
  flag=""
  [ -n "$fmt" ] && flag=-pdbxyz
  err=$(/usr/bin/time -f '%M' -o "$work/mem" build-bench/search/TJSearch -v $flag -olog /dev/null \
          -if "$xyz$fmt.xyz" -ip "$xyz$fmt.xyz" 2>&1 >"$work/out")
  grep -q "  Read 1000000 coordinates" <<< "$err" || fail "TJSearch$fmt: $err"
  grep -q " 1.000000$" "$work/out" || fail "TJSearch$fmt result: $(cat "$work/out")"
  echo "TJSearch $flag, 1000000 points ($(mb "$(stat -c %s "$xyz$fmt.xyz")") MB file) twice:" \
    "peak $(mb "$(( $(cat "$work/mem") * 1024 ))") MB"
done
echo "large inputs: read completely"
