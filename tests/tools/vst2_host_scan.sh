#!/usr/bin/env bash
# Runs a real VST 2.4 host's plug-in scanner (Ardour's) over the VST 2.4 build and checks what it
# records: the unique id 'VtQm', the name, the maker, an instrument with MIDI in and stereo out.
# Exit 77 (skipped) when the scanner is not installed, unless the host checks were asked for
# (SYLO_SETUP_HOST_CHECKS=1, as CI sets it): then a missing scanner is a failure.
set -euo pipefail
PLUGIN="$1"
WORK="$2"
SCANNER=""
for s in /usr/lib/ardour*/ardour-vst-scanner /usr/lib/*/ardour*/ardour-vst-scanner; do
  if [ -x "$s" ]; then SCANNER="$s"; break; fi
done
if [ -z "$SCANNER" ]; then
  if [ "${SYLO_SETUP_HOST_CHECKS:-0}" = 1 ]; then
    echo "no VST 2.4 scanner installed, although SYLO_SETUP_HOST_CHECKS=1 asks for this check"
    exit 1
  fi
  echo "no VST 2.4 scanner installed: skipped"
  exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK/cache"
# The scanner names its cache after the plug-in's path; a private copy keeps the cache private.
cp "$PLUGIN" "$WORK/Vantorin Qorm V.so"
export XDG_CACHE_HOME="$WORK/cache"
export LD_LIBRARY_PATH="$(dirname "$SCANNER")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$SCANNER" -f "$WORK/Vantorin Qorm V.so"
INFO=$(find "$WORK/cache" -name '*.v2i' | head -n 1)
if [ -z "$INFO" ]; then
  echo "the scanner wrote no cache entry"
  exit 1
fi
cat "$INFO"
fail=0
expect() {
  if ! grep -q -- "$1" "$INFO"; then echo "missing: $1"; fail=1; fi
}
expect 'id="1450463597"'        # 'VtQm'
expect 'name="Vantorin Qorm V"'
expect 'creator="Melvora"'
expect 'is_instrument="1"'
expect 'n_inputs="0"'
expect 'n_outputs="2"'
expect 'n_midi_inputs="1"'
expect 'can_process_replace="1"'
exit $fail
