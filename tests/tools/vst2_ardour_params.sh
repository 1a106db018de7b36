#!/usr/bin/env bash
# Loads the VST 2.4 build into Ardour (its headless Lua session, dummy backend) and checks the
# parameters as Ardour presents them: 0..1 ranges, and each step of a stepped parameter set
# through Ardour reaching the plug-in as that step. Exit 77 (skipped) when Ardour is not installed,
# unless the host checks were asked for (SYLO_SETUP_HOST_CHECKS=1, as CI sets it).
set -euo pipefail
PLUGIN="$1"
WORK="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
SCANNER=""
for s in /usr/lib/ardour*/ardour-vst-scanner /usr/lib/*/ardour*/ardour-vst-scanner; do
  if [ -x "$s" ]; then SCANNER="$s"; break; fi
done
LUA="$(command -v ardour7-lua || true)"
if [ -z "$SCANNER" ] || [ -z "$LUA" ]; then
  if [ "${SYLO_SETUP_HOST_CHECKS:-0}" = 1 ]; then
    echo "Ardour is not installed, although SYLO_SETUP_HOST_CHECKS=1 asks for this check"
    exit 1
  fi
  echo "Ardour is not installed: skipped"
  exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK/plugins" "$WORK/home" "$WORK/cache" "$WORK/config"
cp "$PLUGIN" "$WORK/plugins/Vantorin Qorm V.so"
# Ardour trusts its scan cache only when the cache is newer than the plug-in; a copy made in the
# same second as the scan would make the session ignore the scan and not list the plug-in.
touch -d "@$(( $(date +%s) - 60 ))" "$WORK/plugins/Vantorin Qorm V.so"
# Everything Ardour writes stays in the work folder; it finds the plug-in through LXVST_PATH.
export HOME="$WORK/home" XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config"
export LXVST_PATH="$WORK/plugins"
export LD_LIBRARY_PATH="$(dirname "$SCANNER")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$SCANNER" -f "$WORK/plugins/Vantorin Qorm V.so" > "$WORK/scan.log" 2>&1
"$LUA" "$HERE/ardour/stepped_params.lua" "$WORK/session" "Vantorin Qorm V" 2>&1 | grep -v "^Ignored automation data"
