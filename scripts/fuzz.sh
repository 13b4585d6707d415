#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a given time each and prints, per target,
# the executions, the wall time, the coverage (edges) at the start and at the end, and the
# crashes, timeouts and out-of-memory stops found.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]      (default 60 s, every target)
# Builds the targets first with clang, libFuzzer, AddressSanitizer and UBSan in
# $FUZZ_BUILD (default build-fuzz). Each target starts from the seed corpus that the build
# makes and keeps what it learns in $FUZZ_BUILD/fuzz/work/TARGET; whatever it finds lands in
# $FUZZ_BUILD/fuzz/findings/TARGET (copy a crash into fuzz/regressions/TARGET once fixed).
# FUZZ_SEED fixes libFuzzer's random seed (make test does, so that its short runs repeat).
# Exit status 1 when any target found anything.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# Coverage instrumentation for every object, the sanitizers come with ZQ_SANITIZE.
coverage="-fsanitize=fuzzer-no-link"
CC=clang CXX=clang++ cmake -S . -B "$build" -DZQ_FUZZ=ON -DZQ_SANITIZE=address \
  -DCMAKE_C_FLAGS="$coverage" -DCMAKE_CXX_FLAGS="$coverage" >/dev/null
mapfile -t all < "$build/fuzz/targets.txt"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
build_targets=(zq_fuzz_corpus)
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" >/dev/null

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
export LSAN_OPTIONS="use_tls=0:suppressions=$PWD/scripts/sanitizers/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

bin="$build/bin"
corpus="$build/fuzz/corpus"
found_any=0
printf '%-16s %12s %8s %10s %9s %8s %8s %9s %5s %8s\n' target executions seconds "exec/s" "start cov" "end cov" crashes timeouts ooms corpus
for t in "${targets[@]}"; do
  work="$build/fuzz/work/$t"
  findings="$build/fuzz/findings/$t"
  log="$build/fuzz/findings/$t.log"
  mkdir -p "$work" "$findings"
  args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$findings/")
  [ -f "fuzz/dictionaries/$t.dict" ] && args+=(-dict="fuzz/dictionaries/$t.dict")
  # A target's own options (toolkit_large: its allocation cap).
  [ -f "fuzz/options/$t.args" ] && read -r -a extra < "fuzz/options/$t.args" && args+=("${extra[@]}")
  [ -n "${FUZZ_SEED:-}" ] && args+=(-seed="$FUZZ_SEED")
  start=$(date +%s.%N)
  status=0
  "$bin/fuzz_$t" "${args[@]}" "$work" "$corpus/$t" >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -z "$execs" ] && execs=$(grep -o '#[0-9]*' "$log" | tail -1 | tr -d '#')
  [ -z "$execs" ] && execs=0
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  rate=$(awk -v n="$execs" -v w="$wall" 'BEGIN { printf "%d", n / (w + 0.001) }')
  crashes=$(find "$findings" -name 'crash-*' -o -name 'leak-*' | wc -l)
  timeouts=$(find "$findings" -name 'timeout-*' -o -name 'slow-unit-*' | wc -l)
  ooms=$(find "$findings" -name 'oom-*' | wc -l)
  # A sanitizer report without an artifact (e.g. in the shutdown) still counts as a crash.
  if [ "$status" -ne 0 ] && [ $((crashes + timeouts + ooms)) -eq 0 ]; then crashes=1; fi
  size=$(find "$work" -type f | wc -l)
  start_cov=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -1)
  end_cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | tr -dc '0-9')
  printf '%-16s %12s %8.1f %10s %9s %8s %8s %9s %5s %8s\n' "$t" "$execs" "$wall" "$rate" "${start_cov:--}" \
    "${end_cov:--}" "$crashes" "$timeouts" "$ooms" "$size"
  if [ $((crashes + timeouts + ooms)) -ne 0 ]; then
    found_any=1
    echo "  see $log and $findings" >&2
  fi
done
exit $found_any
