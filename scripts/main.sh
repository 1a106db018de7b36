#!/usr/bin/env bash
# The product's main job: set up, build, install the plug-in bundle into ~/.vst3 and the VST 2.4
# build into ~/.vst, and render a short demo phrase through the installed plug-in into demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${SYLO_BUILD_DIR:-build}"
# The product's name is set in CMakeLists.txt; the build names the bundle and the VST 2.4 build
# after it.
NAME="$(sed -n 's/^set(SYLO_PRODUCT_NAME "\(.*\)")$/\1/p' CMakeLists.txt)"
BUNDLE="$NAME.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$BUNDLE"
cp -r "$BUILD_DIR/$BUNDLE" "$HOME/.vst3/"
echo "installed $HOME/.vst3/$BUNDLE"
# The VST 2.4 build: one shared object in ~/.vst (Ardour: see the README).
mkdir -p "$HOME/.vst"
cp "$BUILD_DIR/vst2/$NAME.so" "$HOME/.vst/$NAME.so"
echo "installed $HOME/.vst/$NAME.so"
"$BUILD_DIR/tests/tools/SyloTestHost" demo "$HOME/.vst3/$BUNDLE" demo.wav
