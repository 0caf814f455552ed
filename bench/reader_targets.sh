#!/usr/bin/env bash
# Times the readers against the floors a user would compare them with, side
# by side in one run (the commands alternated, medians of the runs):
#   TJscore on a 500,000-residue PDB pair        against `wc -l` of the two files
#   TJscore on the same pair as mmCIF            against TJscore on the PDB pair
#   TJSearch on two 500,000-point coordinate files against `wc -l` of them
#   TJSearch -makedb of a folder of .cif.gz files, one thread, against `zcat` of them
#   the same with -threads 2                     against -threads 1
# Prints wall-clock and CPU (user + system) medians and each ratio beside its
# target. The inputs are generated in a temporary folder (bench/make_inputs);
# with CIF_DIR, the .cif files there are compressed for the -makedb runs
# instead of generated ones. BUILD names a build folder to time instead of
# building build-bench.
#   bench/reader_targets.sh [RUNS] [CIF_DIR]      (default 5 runs)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
cifs=${2:-}
build=${BUILD:-build-bench}
if [ -z "${BUILD:-}" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTJ_BUILD_BENCH=ON -DTJ_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench -j2 --target TJscore TJSearch make_inputs >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

base=$("$build"/bench/make_inputs "$work" 500000)
mkdir "$work/gz"
if [ -n "$cifs" ]; then
  for f in "$cifs"/*.cif; do gzip -c "$f" > "$work/gz/$(basename "$f").gz"; done
else
  # 200 structures of 1,000 to 1,099 residues, each with a moved copy.
  mkdir "$work/cif"
  "$build"/bench/make_inputs "$work/cif" $(seq 1000 1099) >/dev/null
  for f in "$work"/cif/*.cif; do gzip -c "$f" > "$work/gz/$(basename "$f").gz"; done
  rm -rf "$work/cif"
fi
rm -f "$base"_fixed.xyz

/usr/bin/python3 - "$runs" "$work" "$base" "$(cd "$build" && pwd)" <<'PY'
import glob, os, resource, statistics, subprocess, sys, time

runs, work, base, build = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
tjscore, tjsearch = build + "/score/TJscore", build + "/search/TJSearch"
pdb, cif, xyz = [base + ".pdb", base + "_moved.pdb"], [base + ".cif", base + "_moved.cif"], base + ".xyz"
gz = sorted(glob.glob(work + "/gz/*.gz"))
db = work + "/out.tjdb"
commands = {
    "wc -l PDB pair": ["wc", "-l"] + pdb,
    "TJscore PDB pair": [tjscore] + pdb,
    "TJscore mmCIF pair": [tjscore] + cif,
    "wc -l coordinate pair": ["wc", "-l", xyz, xyz],
    "TJSearch coordinate pair": [tjsearch, "-olog", "/dev/null", "-if", xyz, "-ip", xyz],
    "zcat .cif.gz folder": ["zcat"] + gz,
    "-makedb -threads 1": [tjsearch, "-makedb", db, "-ip", work + "/gz", "-threads", "1"],
    "-makedb -threads 2": [tjsearch, "-makedb", db, "-ip", work + "/gz", "-threads", "2"],
}
wall = {k: [] for k in commands}
cpu = {k: [] for k in commands}
for _ in range(runs + 1):  # the first round warms the page cache
    for name, argv in commands.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        t = time.perf_counter() - t
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        wall[name].append(t)
        cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
med = lambda xs: statistics.median(xs[1:])
print("%-26s %10s %10s" % ("command", "wall ms", "cpu ms"))
for name in commands:
    print("%-26s %10.1f %10.1f" % (name, 1000 * med(wall[name]), 1000 * med(cpu[name])))
print("files: PDB pair %.0f MB, mmCIF pair %.0f MB, coordinates %.1f MB twice, %d .cif.gz files (%.0f MB)"
      % (sum(map(os.path.getsize, pdb)) / 1e6, sum(map(os.path.getsize, cif)) / 1e6,
         os.path.getsize(xyz) / 1e6, len(gz), sum(map(os.path.getsize, gz)) / 1e6))
print("%-44s %8s %8s %8s" % ("target", "wall", "cpu", "want"))
def ratio(label, a, b, want):
    w, c = med(wall[a]) / med(wall[b]), med(cpu[a]) / med(cpu[b])
    print("%-44s %8.2f %8.2f %8s" % (label, w, c, want))
ratio("TJscore PDB pair / wc -l", "TJscore PDB pair", "wc -l PDB pair", "<= 1.5")
ratio("TJscore mmCIF pair / TJscore PDB pair", "TJscore mmCIF pair", "TJscore PDB pair", "<= 1.3")
ratio("TJSearch coordinates / wc -l", "TJSearch coordinate pair", "wc -l coordinate pair", "<= 3")
ratio("-makedb one thread / zcat", "-makedb -threads 1", "zcat .cif.gz folder", "<= 0.8")
ratio("-makedb speed-up, 2 threads over 1", "-makedb -threads 1", "-makedb -threads 2", ">= 1.8")
PY
