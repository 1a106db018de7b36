#!/usr/bin/env bash
# The program end to end, as a person would run it: a JACK server on its dummy backend (48 kHz),
# an X server, the program with "--dead-line". The settings dialog of the first start is closed
# with a click, the editor shows, a picture of the window is kept, the note A4 is played, and a
# JACK client records what the program plays. Checked: the device opened at the server's rate,
# the note sounds at its pitch, the program quits cleanly and leaves its last state.
#   EndToEnd.sh <QormStandaloneTestRun> <SyloJackCapture> <bundle> <artefact folder>
set -uo pipefail
runner="$1"; capture="$2"; bundle="$3"; artefacts="$4"
command -v jackd > /dev/null || { echo "skipped: no jackd"; exit 0; }
mkdir -p "$artefacts"
work="$(mktemp -d)"
export XDG_DATA_HOME="$work/data"
export JACK_DEFAULT_SERVER="sylo-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
jack_pid=""
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2> /dev/null && wait "$jack_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; echo "--- program"; cat "$work/program.txt"; echo "--- capture"; cat "$work/capture.txt"; echo "--- jackd"; cat "$work/jackd.txt"; exit 1; }

jackd --no-realtime -d dummy -r 48000 -p 512 -C 0 -P 2 > "$work/jackd.txt" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || { cat "$work/jackd.txt"; echo "FAILED: the JACK server did not start"; exit 1; }

# The device of the last run: the JACK server's system ports.
folder="$XDG_DATA_HOME/Melvora/Vantorin Qorm V"
mkdir -p "$folder"
cat > "$folder/Standalone.pref" << 'PREF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="AudioDeviceOutputType" val="JACK"/>
  <VALUE name="AudioDeviceOutputName" val="system"/>
</PROPERTIES>
PREF

"$capture" "JUCEJack:out_1" "$artefacts/standalone-capture.wav" 25 > "$work/capture.txt" 2>&1 &
capture_pid=$!
touch "$work/program.txt"
xvfb-run -a -s "-screen 0 1280x1200x24" "$runner" --plugin-path "$bundle" --dead-line 10 \
  --screenshot "$artefacts/standalone-window.png" > "$work/program.txt" 2>&1
status=$?
wait "$capture_pid"
capture_status=$?
cat "$work/program.txt" | grep -v "^ALSA lib" > "$artefacts/standalone-program.txt"
cp "$work/capture.txt" "$artefacts/standalone-capture.txt"

[ "$status" = 0 ] || fail "the program exited with $status"
grep -q "Assertion failed" "$work/program.txt" && fail "assertion reports"
grep -q "^Connecting to : system" "$work/program.txt" || fail "no connection to the JACK device"
grep -q "samplerate : 48000" "$work/program.txt" || fail "not set up at the server's rate"
grep -q "driver: settings dialog shown" "$work/program.txt" || fail "no settings dialog at the first start"
grep -q "driver: editor attached" "$work/program.txt" || fail "the editor was not attached"
grep -q "driver: editor attached.*run loop with [1-9]" "$work/program.txt" || fail "the editor does not use the window's run loop"
lit=$(sed -n 's/^driver: screenshot .*, \([0-9]*\)% of the pixels not black$/\1/p' "$work/program.txt")
[ -n "$lit" ] && [ "$lit" -ge 50 ] || fail "the window shows no editor (${lit:-no}% lit)"
grep -q "driver: note-on 69" "$work/program.txt" || fail "the note was not played"
grep -q "driver: shut down" "$work/program.txt" || fail "no clean shutdown"
[ "$capture_status" = 0 ] || fail "the capture did not connect"
pitch=$(sed -n 's/^capture: .*pitch \([0-9.]*\) Hz$/\1/p' "$work/capture.txt")
rms=$(sed -n 's/^capture: .*rms \([0-9.]*\),.*$/\1/p' "$work/capture.txt")
awk -v p="$pitch" -v r="$rms" 'BEGIN { exit !(r > 0.001 && p > 436 && p < 445) }' \
  || fail "captured pitch $pitch Hz, rms $rms (A4 expected at 440 Hz)"
for f in p c; do
  test -s "$folder/Vantorin Qorm V_Last.state$f" || fail "no last state file $f"
done
echo "end to end: device at 48000 Hz, editor shown ($lit% lit), A4 captured at $pitch Hz (rms $rms)"
