#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit tests and the test host against the bundle).
set -euo pipefail
cd "$(dirname "$0")/.."
# The whole suite includes the checks against a real VST 2.4 host (Ardour) and under a locale with a
# decimal comma: setup installs what they need, and they fail rather than skip when it is missing.
# SYLO_SETUP_HOST_CHECKS=0 leaves them out (they then skip).
export SYLO_SETUP_HOST_CHECKS="${SYLO_SETUP_HOST_CHECKS:-1}"
bash scripts/setup.sh
# SYLO_WERROR=ON (as CI sets it) turns compiler warnings into errors.
bash scripts/build.sh -DSYLO_WERROR="${SYLO_WERROR:-OFF}"
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${SYLO_JOBS:-$(nproc)}" --timeout 900
cd ..
# Under AddressSanitizer and UndefinedBehaviorSanitizer: the keyboard-follow curve records' loader
# against damaged and random records (they come from presets and host states), and a preset load
# that the shutdown leaves behind in a stalled read, which runs on after the last controller has
# gone.
bash scripts/asan_suites.sh
