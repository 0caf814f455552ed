#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then either fuzzes each for SECONDS (two at a
# time, growing a working corpus in fuzz/out/ from the committed seeds) or,
# with --replay, runs each target once over its committed seed corpus.
#   fuzz/run.sh SECONDS | --replay
set -eu -o pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: fuzz/run.sh SECONDS | --replay}
targets="fuzz_pdb fuzz_xyz fuzz_args fuzz_score_run fuzz_search_run"
out=fuzz/out
mkdir -p "$out/bin"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
core="core/similarity.cpp core/moments.cpp core/lines.cpp core/numbers.cpp core/stdstreams.cpp"
score="score/pdb.cpp score/power.cpp score/rmsd.cpp score/pvalue.cpp score/command.cpp"
search="search/argstr.cpp search/util.cpp search/command.cpp"
build() {  # target program-folder sources...
  local t=$1 dir=$2
  shift 2
  clang++ $flags -Icore -I"$dir" -Ifuzz "fuzz/$t.cpp" "$@" -o "$out/bin/$t"
}
build fuzz_pdb score $core score/pdb.cpp &
build fuzz_xyz search $core search/util.cpp &
wait
build fuzz_args search search/argstr.cpp &
build fuzz_score_run score $core $score &
wait
build fuzz_search_run search $core $search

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
