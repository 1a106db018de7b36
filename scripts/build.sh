#!/usr/bin/env bash
# Configures and builds the project (Release) in ./build, or in $SYLO_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
JOBS="${SYLO_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${SYLO_BUILD_TYPE:-Release}" "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
