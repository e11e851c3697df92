#!/bin/bash
# Builds the fuzz targets of fuzz/ natively (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, from the seed
# inputs in fuzz/corpus/<target>/ and those that earlier runs kept in
# build/fuzz/corpus/<target>/. A finding (a crash, a sanitizer report or a
# broken property) ends the script with 1; its input is in build/fuzz/findings/.
#
#   scripts/fuzz.sh                        every target, 30 s each
#   scripts/fuzz.sh -t 600 text            one target for ten minutes
#   scripts/fuzz.sh -r 10000000 versions   a number of runs instead of a time
#   scripts/fuzz.sh -c                     line coverage of the parsers by the kept inputs
#   build/fuzz/text_fuzzer FILE            replays one input
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=30 runs="" coverage=0
while getopts "t:r:c" option; do
  case $option in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) coverage=1 ;;
    *) echo "usage: $0 [-t SECONDS | -r RUNS | -c] [text|versions ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text versions)

scripts/deps.sh
build=build/fuzz
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ "$coverage" = 1 ]; then
  report=build/fuzz-coverage
  cmake -S fuzz -B "$report" -DCMAKE_CXX_COMPILER=clang++-14 -DSETUP_FUZZ_COVERAGE=ON >/dev/null
  cmake --build "$report" -j "$(nproc)"
  rm -f "$report"/*.profraw
  objects=()
  for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    LLVM_PROFILE_FILE="$report/$target.profraw" "$report/${target}_fuzzer" -runs=0 \
      "$build/corpus/$target" "fuzz/corpus/$target" >/dev/null 2>&1
    # The first program is named as such, every other one after -object.
    [ ${#objects[@]} -eq 0 ] || objects+=(-object)
    objects+=("$report/${target}_fuzzer")
  done
  llvm-profdata-14 merge -o "$report/inputs.profdata" "$report"/*.profraw
  llvm-cov-14 report -instr-profile="$report/inputs.profdata" "${objects[@]}" \
    sys/text.cpp sys/version_numbers.cpp
  exit 0
fi

# Texts from the registry are at most 259 bytes; the text target also needs
# more than the 1023 characters that FormatString keeps.
declare -A max_len=([text]=2048 [versions]=1024)
# A small quarantine keeps freed memory hot (a third faster here) and still
# catches the use of recently freed memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
limit=(-max_total_time="$seconds")
[ -z "$runs" ] || limit=(-runs="$runs")
failed=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings
  log=$build/$target.log
  mkdir -p "$corpus" "$findings"
  echo "== $target: ${limit[*]}"
  # New inputs go to the first folder only: the checked-in seeds stay as they are.
  if "$build/${target}_fuzzer" "${limit[@]}" -max_len="${max_len[$target]}" -timeout=10 \
       -dict="fuzz/$target.dict" -artifact_prefix="$findings/$target-" -print_final_stats=1 \
       "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done |^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
  else
    tail -n 40 "$log"
    echo "== $target: FINDING, input kept in $findings/ (full log: $log)"
    failed=1
  fi
done
exit "$failed"
