#!/usr/bin/env bash
# Configures and builds the project (Release) in ./build, or in $SYLO_BUILD_DIR.
# Uses ccache when it is installed (paths are taken relative to the checkout, so copies of the
# tree in other folders share one cache).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
JOBS="${SYLO_JOBS:-$(nproc)}"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1 && [ "${SYLO_NO_CCACHE:-0}" != 1 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${SYLO_BUILD_TYPE:-Release}" "${LAUNCHER[@]}" "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
