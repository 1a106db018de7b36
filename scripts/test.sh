#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit tests and the test host against the bundle).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# SYLO_WERROR=ON (as CI sets it) turns compiler warnings into errors.
bash scripts/build.sh -DSYLO_WERROR="${SYLO_WERROR:-OFF}"
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${SYLO_JOBS:-$(nproc)}" --timeout 900
cd ..
# The keyboard-follow curve records come from presets and host states: their loader also runs
# under AddressSanitizer and UndefinedBehaviorSanitizer against damaged and random records.
bash scripts/asan_kbdfollow.sh
