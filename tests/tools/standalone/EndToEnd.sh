#!/usr/bin/env bash
# The program end to end, as a person would run it: a JACK server on its dummy backend (48 kHz,
# under its own server name), an X server, the program with "--dead-line", and a JACK client
# that records what the program plays.
#   EndToEnd.sh <QormStandaloneTestRun> <SyloJackCapture> <bundle> <artefact folder> [scenario]
# Scenarios:
#   first-start (default): the settings dialog of the first start is closed with a click, the
#     editor shows, a picture of the window is kept, the note A4 is played and recorded, and the
#     program's CPU time over 10 s of a shown, silent window is measured. Checked: the device
#     opened at the server's rate under the product's client name, the note sounds at its pitch,
#     the idle cost stays low, no system report is written unasked, the program quits
#     cleanly and leaves its last state.
#   keys: a drag in the editor and Ctrl+comma with the pointer there open the settings dialog; a
#     drag and Ctrl+Q there quit the program long before its deadline.
#   jack-restart: the program starts before any JACK server exists; the server starts (the
#     program connects and plays), stops (the program says so) and starts again (the program
#     connects again and plays): both notes are recorded.
#   held-note-restart: A4 is held while the JACK server stops; its note-off comes while the
#     server is down, and the server starts again: after the restart A4 has ended (a second of
#     silence is recorded before the next note, C5, which is recorded at its pitch).
#   late-server-empty: a first start from an empty data folder while no JACK server runs: the
#     settings dialog is closed, the status line says that no device is open, and the server
#     started afterwards is joined and plays.
#   late-server-after-first-run: a first run from an empty data folder with a JACK server, whose
#     settings dialog is closed with a click, keeps the device it showed; the next run starts
#     before the server, says it waits for it, and joins it when it starts.
set -uo pipefail
runner="$1"; capture="$2"; bundle="$3"; artefacts="$4"; scenario="${5:-first-start}"
command -v jackd > /dev/null || { echo "skipped: no jackd"; exit 0; }
mkdir -p "$artefacts"
work="$(mktemp -d)"
export XDG_DATA_HOME="$work/data"
export JACK_DEFAULT_SERVER="sylo-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
client="Vantorin Qorm V"
jack_pid=""
capture_pids=()
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null
  for p in "${capture_pids[@]}"; do kill "$p" 2> /dev/null; done
  [ -n "$jack_pid" ] && kill "$jack_pid" 2> /dev/null && wait "$jack_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED ($scenario): $*"
  echo "--- program"; grep -v "^ALSA lib" "$work/program.txt"
  for f in "$work"/capture*.txt; do [ -e "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }; done
  echo "--- jackd"; cat "$work"/jackd*.txt 2> /dev/null
  exit 1
}
start_jack() { # <log name>
  jackd --no-realtime -d dummy -r 48000 -p 512 -C 0 -P 2 > "$work/$1" 2>&1 &
  jack_pid=$!
  jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"
}
stop_jack() {
  kill "$jack_pid" && wait "$jack_pid" 2> /dev/null
  jack_pid=""
}
# Waits until the program's output has a line matching the pattern (at least n times).
wait_for() { # <pattern> <seconds> [n]
  local n="${3:-1}"
  for _ in $(seq $(( $2 * 10 ))); do
    [ "$(grep -c -- "$1" "$work/program.txt")" -ge "$n" ] && return 0
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.1
  done
  fail "waited in vain for \"$1\""
}
# Waits until a line matching the pattern follows the n-th line matching the anchor.
wait_for_after() { # <anchor> <n> <pattern> <seconds>
  for _ in $(seq $(( $4 * 10 ))); do
    awk -v a="$1" -v n="$2" -v p="$3" 'index($0, a) { ++seen } seen >= n && index($0, p) { found = 1 } END { exit !found }' \
      "$work/program.txt" && return 0
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.1
  done
  fail "waited in vain for \"$3\" after \"$1\" ($2)"
}
# Pitch and level of a recording, checked against A4; "captured" says what was heard.
captured=""
check_capture() { # <capture log> <what>
  local pitch rms
  pitch=$(sed -n 's/^capture: .*pitch \([0-9.]*\) Hz$/\1/p' "$1")
  rms=$(sed -n 's/^capture: .*rms \([0-9.]*\),.*$/\1/p' "$1")
  awk -v p="$pitch" -v r="$rms" 'BEGIN { exit !(r > 0.001 && p > 436 && p < 445) }' \
    || fail "$2: captured pitch $pitch Hz, rms $rms (A4 expected at 440 Hz)"
  captured="$pitch Hz (rms $rms)"
}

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
touch "$work/program.txt"
run_program() { # <program arguments...>
  xvfb-run -a -s "-screen 0 1280x1200x24" "$runner" --plugin-path "$bundle" "$@" > "$work/program.txt" 2>&1 &
  program_pid=$!
}
finish_program() {
  wait "$program_pid"
  status=$?
  program_pid=""
  local name="standalone-$scenario-program.txt"
  [ "$scenario" = first-start ] && name="standalone-program.txt"
  grep -v "^ALSA lib" "$work/program.txt" > "$artefacts/$name"
  [ "$status" = 0 ] || fail "the program exited with $status"
  grep -q "Assertion failed" "$work/program.txt" && fail "assertion reports"
  grep -q "driver: shut down" "$work/program.txt" || fail "no clean shutdown"
  for f in p c; do
    test -s "$folder/Vantorin Qorm V_Last.state$f" || fail "no last state file $f"
  done
}

case "$scenario" in
first-start)
  start_jack jackd.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture.wav" 25 > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  run_program --dead-line 22 --idle-cost --screenshot "$artefacts/standalone-window.png"
  finish_program
  wait "${capture_pids[0]}"
  capture_status=$?
  cp "$work/capture.txt" "$artefacts/standalone-capture.txt"
  grep -q "^Connecting to : system" "$work/program.txt" || fail "no connection to the JACK device"
  grep -q "samplerate : 48000" "$work/program.txt" || fail "not set up at the server's rate"
  grep -q "driver: settings dialog shown" "$work/program.txt" || fail "no settings dialog at the first start"
  grep -q "driver: editor attached" "$work/program.txt" || fail "the editor was not attached"
  grep -q "driver: editor attached.*run loop with [1-9]" "$work/program.txt" || fail "the editor does not use the window's run loop"
  lit=$(sed -n 's/^driver: screenshot .*, \([0-9]*\)% of the pixels not black$/\1/p' "$work/program.txt")
  [ -n "$lit" ] && [ "$lit" -ge 50 ] || fail "the window shows no editor (${lit:-no}% lit)"
  grep -q "driver: note-on 69" "$work/program.txt" || fail "the note was not played"
  [ "$capture_status" = 0 ] || fail "the capture did not connect to \"$client:out_1\""
  check_capture "$work/capture.txt" "the note"
  sound="$captured"
  # The system report only on request.
  grep -q "^Time and date: " "$work/program.txt" && fail "the system report was written without being asked for"
  # A loose bound: the figure itself is in the artefacts.
  idle=$(sed -n 's/^driver: idle cost \([0-9.]*\)% of a core.*$/\1/p' "$work/program.txt")
  [ -n "$idle" ] || fail "no idle cost measured"
  # Loose, for a busy shared machine: it catches a runaway timer or repaint loop, not a few
  # percent (on a quiet machine about 1.5%, two thirds of it the audio thread answering the
  # server's 94 periods a second, with the note's effect tails still dying away).
  awk -v c="$idle" 'BEGIN { exit !(c < 20) }' || fail "the shown, silent window costs $idle% of a core"
  echo "end to end: device at 48000 Hz, editor shown ($lit% lit), A4 captured at $sound, idle $idle% of a core"
  ;;
keys)
  start_jack jackd.txt
  started=$(date +%s)
  run_program --dead-line 60 --keys
  finish_program
  elapsed=$(( $(date +%s) - started ))
  [ "$(grep -c "driver: settings dialog shown" "$work/program.txt")" -ge 2 ] \
    || fail "Ctrl+comma over the editor did not open the settings dialog"
  grep -q "driver: pressing Ctrl+Q over the editor" "$work/program.txt" || fail "Ctrl+Q was not pressed"
  [ "$elapsed" -lt 40 ] || fail "Ctrl+Q over the editor did not quit (the deadline did, after $elapsed s)"
  echo "end to end: Ctrl+comma and Ctrl+Q over the editor after a drag there (quit after $elapsed s)"
  ;;
jack-restart)
  run_program --dead-line 35
  wait_for "The JACK server is not running" 30
  wait_for "driver: editor attached" 30
  start_jack jackd1.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-1.wav" 10 > "$work/capture1.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" 10
  wait_for_after "Connected to the JACK server" 1 "note-on 69" 10
  sleep 3
  stop_jack
  wait "${capture_pids[0]}"
  wait_for "The JACK server stopped" 10
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-2.wav" 8 > "$work/capture2.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" 10 2
  wait_for_after "Connected to the JACK server" 2 "note-on 69" 10
  wait "${capture_pids[1]}"
  finish_program
  check_capture "$work/capture1.txt" "after the server started"
  first="$captured"
  check_capture "$work/capture2.txt" "after the server came back"
  second="$captured"
  echo "end to end: JACK server started late ($first), stopped and started again ($second)"
  ;;
held-note-restart)
  start_jack jackd1.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-held-1.wav" 60 > "$work/capture1.txt" 2>&1 &
  capture_pids+=($!)
  run_program --dead-line 110 --release-while-down --quit-after-note
  wait_for "driver: note-on 69" 60
  # The note reaches the instrument with the next blocks; the first recording shows it did.
  sleep 2
  stop_jack
  wait "${capture_pids[0]}"
  wait_for "The JACK server stopped" 20
  wait_for "driver: note-off 69 while the device is down" 10
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-held-2.wav" 90 > "$work/capture2.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" 30
  wait_for "driver: device back, note-on 72" 40
  finish_program
  wait "${capture_pids[1]}"
  check_capture "$work/capture1.txt" "the held note before the server stopped"
  held="$captured"
  quiet=$(sed -n 's/^capture: quietest second at .*, level \([0-9.]*\)$/\1/p' "$work/capture2.txt")
  [ -n "$quiet" ] || fail "no recording after the restart"
  awk -v q="$quiet" 'BEGIN { exit !(q < 0.0005) }' \
    || fail "the note released while the server was down still sounds after the restart (quietest second $quiet)"
  pitch=$(sed -n 's/^capture: .*pitch \([0-9.]*\) Hz$/\1/p' "$work/capture2.txt")
  # C5 or one of its first harmonics (the strongest partial of its timbre is not always the first).
  awk -v p="$pitch" 'BEGIN { k = int(p / 523.25 + 0.5); exit !(k >= 1 && k <= 4 && p > k * 523.25 * 0.99 && p < k * 523.25 * 1.01) }' \
    || fail "after the restart: pitch $pitch Hz (C5 expected at 523 Hz)"
  echo "end to end: A4 held ($held), released while the JACK server was down, silent after the restart (quietest second $quiet), then C5 ($pitch Hz)"
  ;;
late-server-empty)
  rm -f "$folder/Standalone.pref"
  run_program --dead-line 110 --quit-after-note
  wait_for "driver: settings dialog shown" 60
  wait_for "No audio device is open" 30
  wait_for "driver: editor attached" 30
  start_jack jackd.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-late.wav" 60 > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" 30
  wait_for_after "Connected to the JACK server" 1 "note-on 69" 30
  finish_program
  wait "${capture_pids[0]}"
  check_capture "$work/capture.txt" "after the server started"
  echo "end to end: first start from an empty data folder before the JACK server, joined it when it started ($captured)"
  ;;
late-server-after-first-run)
  rm -f "$folder/Standalone.pref"
  start_jack jackd1.txt
  run_program --dead-line 110 --quit-after-note
  wait_for "driver: settings dialog shown" 60
  finish_program
  grep -q 'name="AudioDeviceOutputType" val="JACK"' "$folder/Standalone.pref" \
    || fail "the device type shown in the dialog was not kept: $(cat "$folder/Standalone.pref" 2> /dev/null)"
  stop_jack
  run_program --dead-line 110 --quit-after-note
  wait_for "The JACK server is not running" 60
  wait_for "driver: editor attached" 30
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-after-first-run.wav" 60 > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" 30
  wait_for_after "Connected to the JACK server" 1 "note-on 69" 30
  finish_program
  wait "${capture_pids[0]}"
  check_capture "$work/capture.txt" "after the server started"
  echo "end to end: after a first run whose dialog was closed, a start before the JACK server joined it when it started ($captured)"
  ;;
*)
  fail "unknown scenario"
  ;;
esac
