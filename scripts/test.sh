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
# The keyboard-follow curve records come from presets and host states: their loader also runs
# under AddressSanitizer and UndefinedBehaviorSanitizer against damaged and random records.
bash scripts/asan_kbdfollow.sh
# A preset load that the shutdown leaves behind in a stalled read runs on after the last controller
# has gone: it runs under the same sanitizers, which catch a use of anything already freed.
bash scripts/asan_presetjobs.sh
