#!/usr/bin/env bash
# Builds the VST 2.4 host linker's tests with ThreadSanitizer in ./build-tsan (only what they need)
# and runs them: two instances render while a third is made and destroyed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SYLO_TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$BUILD_DIR" -DSYLO_TSAN=ON -DSYLO_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD_DIR" -j "${SYLO_JOBS:-3}" --target rtaslinker_tests
XDG_DATA_HOME="$PWD/$BUILD_DIR/test-data-home" TSAN_OPTIONS="halt_on_error=1" \
  "$BUILD_DIR/tests/unit/rtaslinker/rtaslinker_tests"
