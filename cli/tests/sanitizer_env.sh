# Sourced by the script tests. In sanitizer builds the programs get the options the
# GoogleTest runner gives them (fcnv_runner.cpp): no note on the leak checker's built-in
# suppressions, and no thread reports from inside the uninstrumented OpenMP runtime.
if [ -n "${LSAN_OPTIONS:-}" ]; then export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"; fi
if [ -n "${TSAN_OPTIONS:-}" ]; then export TSAN_OPTIONS="$TSAN_OPTIONS:ignore_noninstrumented_modules=1"; fi
