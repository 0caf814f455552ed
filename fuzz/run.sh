#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then either fuzzes each for SECONDS (two at a
# time, growing a working corpus in fuzz/out/ from the committed seeds) or,
# with --replay, runs each target once over its committed seed corpus.
#   fuzz/run.sh SECONDS | --replay
set -eu -o pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: fuzz/run.sh SECONDS | --replay}
targets="fuzz_pdb fuzz_xyz fuzz_mmcif fuzz_mmcif_differential fuzz_args fuzz_score_run fuzz_search_run
  fuzz_trace_db"
out=${FUZZ_OUT:-fuzz/out}
mkdir -p "$out/bin"

# C++17: clang 14 with libstdc++ 12 rejects gemmi's CIF headers in C++20
# mode (a vector of a type not yet complete), which g++ accepts.
flags="-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
version=-DTJ_VERSION=\"fuzz\"
core="core/similarity.cpp core/moments.cpp core/power.cpp core/rmsd.cpp core/lines.cpp
  core/numbers.cpp core/stdstreams.cpp core/threads.cpp core/worker_pool.cpp core/problem.cpp core/tsv.cpp core/null_model.cpp"
cli="cli/fail.cpp cli/options.cpp cli/outputs.cpp cli/result_line.cpp"
structure="structure/trace.cpp structure/amino_acids.cpp structure/pdb.cpp structure/mmcif.cpp
  structure/cif_tokenizer.cpp structure/chain_break.cpp structure/read.cpp structure/selection.cpp structure/write.cpp structure/convert.cpp structure/coordinate_text.cpp structure/file_lists.cpp"
score="score/pvalue.cpp score/superpose.cpp score/profile.cpp score/profile_plot.cpp score/report.cpp
  score/alignment.cpp score/pairing.cpp score/pair_score.cpp score/score_matrix.cpp score/heatmap.cpp
  score/batch.cpp score/command.cpp"
search="search/argstr.cpp search/scan_kernel.cpp search/hits.cpp search/scan_results.cpp search/collection.cpp
  search/chain_source.cpp search/trace_db.cpp search/hit_selection.cpp search/chain_scan.cpp
  search/hit_printing.cpp search/read_points.cpp search/file_source.cpp search/run_files.cpp
  search/compare_mode.cpp search/scan_mode.cpp search/merge_mode.cpp search/makedb_mode.cpp
  search/query_run.cpp search/command.cpp"
build() {  # target program-folder sources...
  local t=$1 dir=$2
  shift 2
  clang++ $flags $version -Icore -Icli -Istructure -I"$dir" -Ifuzz -Itests/structure "fuzz/$t.cpp" "$@" -lz \
    -o "$out/bin/$t"
}
pair() {  # builds two targets side by side; fails if either fails
  build $1 & local a=$!
  build $2 & local b=$!
  wait $a && wait $b
}
pair "fuzz_pdb structure $core structure/trace.cpp structure/amino_acids.cpp structure/pdb.cpp" "fuzz_xyz structure $core structure/coordinate_text.cpp"
mmcif="structure/trace.cpp structure/amino_acids.cpp structure/mmcif.cpp structure/cif_tokenizer.cpp structure/mmcif_document.cpp"
pair "fuzz_mmcif structure $core $mmcif" "fuzz_args search core/numbers.cpp core/problem.cpp cli/options.cpp search/argstr.cpp"
build fuzz_mmcif_differential structure $core $mmcif
pair "fuzz_score_run score $core $cli $structure $score" \
  "fuzz_search_run search $core $cli $structure $search"
build fuzz_trace_db search $core $cli $structure $search

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "$mode" = "--replay" ]; then
  for t in $targets; do
    if ! "$out/bin/$t" -runs=0 "fuzz/corpus/$t" > "$out/$t.replay.log" 2>&1; then
      cat "$out/$t.replay.log" >&2
      echo "fuzz: $t failed on its seed corpus" >&2
      exit 1
    fi
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) seeds replayed"
  done
  echo "fuzz: every seed replayed cleanly"
  exit 0
fi

run() {
  local t=$1
  mkdir -p "$out/corpus/$t"
  "$out/bin/$t" -max_total_time="$mode" -print_final_stats=1 -max_len=4096 \
    -artifact_prefix="$out/$t-" "$out/corpus/$t" "fuzz/corpus/$t" > "$out/$t.log" 2>&1 ||
    echo "$t: FAILED, see $out/$t.log" >&2
  echo "$t: $(grep -E 'stat::number_of_executed_units' "$out/$t.log" | awk '{print $2}') executions"
}
set -- $targets
while [ $# -gt 0 ]; do
  run "$1" &
  [ $# -gt 1 ] && run "$2" &
  wait
  shift $(( $# > 1 ? 2 : 1 ))
done
