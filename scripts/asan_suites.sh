#!/usr/bin/env bash
# Builds two suites with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan and runs
# them:
# - the keyboard-follow model's tests (its curve records come from presets and host states), the
#   damaged-record and random-blob tests included;
# - the preset worker's shutdown cases: a load that the shutdown leaves behind in a stalled read
#   outlives the last controller and then frees what it owns (a use after free or a leak ends the
#   run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SYLO_ASAN_BUILD_DIR:-build-asan}"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1 && [ "${SYLO_NO_CCACHE:-0}" != 1 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -DSYLO_ASAN=ON -DSYLO_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug "${LAUNCHER[@]}"
cmake --build "$BUILD_DIR" -j "${SYLO_JOBS:-3}" --target kbdfollow_tests presets_tests
export XDG_DATA_HOME="$PWD/$BUILD_DIR/test-data-home"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
"$BUILD_DIR/tests/unit/kbdfollow/kbdfollow_tests"
SYLO_CLOCK_PAUSE_MS=1 "$BUILD_DIR/tests/unit/presets/presets_tests" --gtest_filter='WorkerShutdownTest.*'
