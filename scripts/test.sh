#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit tests and the test host against the bundle).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${SYLO_JOBS:-$(nproc)}" --timeout 900
