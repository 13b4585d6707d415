#!/usr/bin/env bash
# Builds the project with a sanitizer in a folder of its own and runs tests there.
#   scripts/sanitize.sh address BUILD_DIR [ctest label]   AddressSanitizer + UBSan (gcc)
#   scripts/sanitize.sh thread  BUILD_DIR [ctest label]   ThreadSanitizer (clang, LLVM libomp)
# With TARGETS set (names separated by spaces) only those targets are built.
# The thread build uses clang with LLVM's OpenMP runtime and its TSan support (Archer), so
# that the fork-join barriers of the batch job are visible to the race detector; GCC's
# libgomp is not instrumented and its barriers would show as races in our own code. No race
# is suppressed in our code. Warnings are enforced by the plain gcc build; these builds do not add
# -Werror, so that a compiler-specific warning cannot hide a sanitizer's verdict.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?address or thread}
build=${2:?build folder}
label=${3:-}
jobs=${JOBS:-$(nproc)}

case "$kind" in
address)
  cmake -S . -B "$build" -DZQ_SANITIZE=address >/dev/null
  # The tests ask for impossible sizes on purpose: the allocator answers null, as malloc
  # does. LeakSanitizer's tracer cannot walk OpenMP workers' thread-local blocks.
  export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export LSAN_OPTIONS="use_tls=0:suppressions=$PWD/scripts/sanitizers/lsan.supp"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  ;;
thread)
  archer=$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | sort -V | tail -1 || true)
  if ! command -v clang++ >/dev/null || [ -z "$archer" ]; then
    echo "sanitize.sh: clang++ and LLVM's libomp (libomp-dev) are needed for the thread build" >&2
    exit 1
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -DZQ_SANITIZE=thread >/dev/null
  export OMP_TOOL_LIBRARIES="$archer"
  export ARCHER_OPTIONS="verbose=0"
  # The runtime's own internals are left out (scripts/sanitizers/tsan.supp); Archer supplies
  # the synchronisation OpenMP guarantees.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizers/tsan.supp"
  ;;
*)
  echo "sanitize.sh: unknown sanitizer $kind" >&2
  exit 2
  ;;
esac

if [ -n "${TARGETS:-}" ]; then
  read -r -a wanted <<< "$TARGETS"
  cmake --build "$build" -j "$jobs" --target "${wanted[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
args=(--output-on-failure -j "$jobs" --timeout 900)
[ -n "$label" ] && args+=(-L "$label")
ctest --test-dir "$build" "${args[@]}"
