#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (the CMake option TJ_FUZZ, in fuzz/out/build),
# then either fuzzes each for SECONDS (two at a time, growing a working
# corpus in fuzz/out/ from the committed seeds) or, with --replay, runs each
# target once over its committed seed corpus. Exits non-zero when a target
# fails.
#   fuzz/run.sh SECONDS | --replay
set -eu -o pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: fuzz/run.sh SECONDS | --replay}
out=${FUZZ_OUT:-fuzz/out}
build=$out/build
mkdir -p "$out"
# One target per fuzz/fuzz_NAME.cpp, each with its seeds in fuzz/corpus/fuzz_NAME.
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')

launcher=""
if command -v ccache > /dev/null; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTJ_FUZZ=ON -DTJ_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $launcher > "$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$build" -j2 --target fuzz > "$out/build.log" 2>&1 ||
  { cat "$out/build.log" >&2; echo "fuzz: the fuzz targets do not build" >&2; exit 1; }

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "$mode" = "--replay" ]; then
  for t in $targets; do
    if ! "$build/fuzz/$t" -runs=0 "fuzz/corpus/$t" > "$out/$t.replay.log" 2>&1; then
      cat "$out/$t.replay.log" >&2
      echo "fuzz: $t failed on its seed corpus" >&2
      exit 1
    fi
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) seeds replayed"
  done
  echo "fuzz: every seed replayed cleanly"
  exit 0
fi

# Fuzzes one target; fails, showing the end of its log, when it found an
# input that crashes it or breaks a property (saved as $out/TARGET-crash-*).
run() {
  local t=$1 status=0
  mkdir -p "$out/corpus/$t"
  "$build/fuzz/$t" -max_total_time="$mode" -print_final_stats=1 -max_len=4096 \
    -artifact_prefix="$out/$t-" "$out/corpus/$t" "fuzz/corpus/$t" > "$out/$t.log" 2>&1 ||
    status=$?
  echo "$t: $(grep -E 'stat::number_of_executed_units' "$out/$t.log" | awk '{print $2}') executions"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$out/$t.log" >&2
    echo "$t: FAILED, see $out/$t.log" >&2
    return 1
  fi
}
failed=0
set -- $targets
while [ $# -gt 0 ]; do
  run "$1" &
  first=$!
  second=""
  if [ $# -gt 1 ]; then
    run "$2" &
    second=$!
  fi
  wait "$first" || failed=1
  if [ -n "$second" ]; then wait "$second" || failed=1; fi
  shift $(( $# > 1 ? 2 : 1 ))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target found a failing input" >&2
  exit 1
fi
echo "fuzz: no target found a failing input"
