#!/usr/bin/env bash
# The program end to end, as a person would run it: a JACK server on its dummy backend (48 kHz,
# under its own server name), an X server, the program with "--dead-line", and a JACK client
# that records what the program plays.
#   EndToEnd.sh <QormStandaloneTestRun> <SyloJackCapture> <bundle> <artefact folder> [scenario]
# Scenarios:
#   first-start (default): the settings dialog of the first start is closed with a click, the
#     editor shows, a picture of the window is kept, the note A4 is played and recorded, and the
#     program's CPU time over 10 s of a shown, silent window is printed (for a person to read: the
#     instrument's idle cost is measured by benchmarks/IdleBench). Checked: the device opened at
#     the server's rate under the product's client name, the note sounds at its pitch, no system
#     report is written unasked, the program quits cleanly and leaves its last state.
#   keys: a drag in the editor and Ctrl+comma with the pointer there open the settings dialog; a
#     drag and Ctrl+Q there quit the program at once.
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
# Every step waits for what the program, the server or the recorder says rather than for a fixed
# time, with bounds far above what a quiet machine needs: the suite runs in parallel on busy,
# shared machines. The program's "--dead-line" only ends a run that has gone wrong: the driver
# quits once its work is done, Ctrl+Q quits, or the script asks the program to quit as Ctrl+C
# would.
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
# Bounds, in seconds: for a step (a start, a connection, an answer) and for a whole run.
step_bound=120
run_bound=400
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
  # A client that is late with a period on a busy machine is waited for, not thrown out.
  jackd --no-realtime -t 10000 -d dummy -r 48000 -p 512 -C 0 -P 2 > "$work/$1" 2>&1 &
  jack_pid=$!
  jack_wait -w -t "$step_bound" > /dev/null 2>&1 || fail "the JACK server did not start"
}
stop_jack() {
  kill "$jack_pid" && wait "$jack_pid" 2> /dev/null
  jack_pid=""
}
# Waits until the program's output has a line matching the pattern (at least n times), for at
# most the given seconds of the clock.
wait_for() { # <pattern> <seconds> [n]
  local n="${3:-1}" end=$(( SECONDS + $2 ))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(grep -c -- "$1" "$work/program.txt")" -ge "$n" ] && return 0
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.1
  done
  [ "$(grep -c -- "$1" "$work/program.txt")" -ge "$n" ] && return 0
  fail "waited in vain for \"$1\""
}
# Waits until a line matching the pattern follows the n-th line matching the anchor.
wait_for_after() { # <anchor> <n> <pattern> <seconds>
  local end=$(( SECONDS + $4 ))
  while [ "$SECONDS" -le "$end" ]; do
    awk -v a="$1" -v n="$2" -v p="$3" 'index($0, a) { ++seen } seen >= n && index($0, p) { found = 1 } END { exit !found }' \
      "$work/program.txt" && return 0
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.1
  done
  fail "waited in vain for \"$3\" after \"$1\" ($2)"
}
# Waits until the program has ended, for at most the given seconds; fails with the reason given.
wait_for_exit() { # <seconds> <reason>
  local end=$(( SECONDS + $1 ))
  while [ "$SECONDS" -le "$end" ]; do
    kill -0 "$program_pid" 2> /dev/null || return 0
    sleep 0.1
  done
  fail "$2"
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
  rm -f "$work/program.pid"
  xvfb-run -a -s "-screen 0 1280x1200x24" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$work/program.pid" \
    "$runner" --plugin-path "$bundle" "$@" > "$work/program.txt" 2>&1 &
  program_pid=$!
}
# Asks the program to quit as Ctrl+C in a terminal does (it quits as with the close button).
quit_program() {
  [ -s "$work/program.pid" ] || fail "the program's process is not known"
  kill -INT "$(cat "$work/program.pid")"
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
  "$capture" "$client:out_1" "$artefacts/standalone-capture.wav" "$run_bound" > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  run_program --dead-line "$run_bound" --idle-cost --quit-after-note --screenshot "$artefacts/standalone-window.png"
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
  grep -q "driver: quitting after the note" "$work/program.txt" || fail "the program quit before the driver's end"
  [ "$capture_status" = 0 ] || fail "the capture did not connect to \"$client:out_1\""
  check_capture "$work/capture.txt" "the note"
  sound="$captured"
  # The system report only on request.
  grep -q "^Time and date: " "$work/program.txt" && fail "the system report was written without being asked for"
  # For a person to read, not judged here (a busy machine makes it say little): on a quiet machine
  # about 1.5%, two thirds of it the audio thread answering the server's 94 periods a second, with
  # the note's effect tails still dying away. The threads are in the artefacts.
  idle=$(sed -n 's/^driver: idle cost \([0-9.]*\)% of a core.*$/\1/p' "$work/program.txt")
  echo "end to end: device at 48000 Hz, editor shown ($lit% lit), A4 captured at $sound, idle ${idle:-not measured}% of a core"
  ;;
keys)
  start_jack jackd.txt
  run_program --dead-line "$run_bound" --keys
  wait_for "driver: pressing Ctrl+Q over the editor" "$run_bound"
  pressed=$SECONDS
  wait_for_exit "$step_bound" "Ctrl+Q over the editor did not quit"
  elapsed=$(( SECONDS - pressed ))
  finish_program
  [ "$(grep -c "driver: settings dialog shown" "$work/program.txt")" -ge 2 ] \
    || fail "Ctrl+comma over the editor did not open the settings dialog"
  echo "end to end: Ctrl+comma and Ctrl+Q over the editor after a drag there (quit $elapsed s after Ctrl+Q)"
  ;;
jack-restart)
  run_program --dead-line "$run_bound"
  wait_for "The JACK server is not running" "$step_bound"
  wait_for "driver: editor attached" "$step_bound"
  start_jack jackd1.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-1.wav" "$run_bound" > "$work/capture1.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" "$step_bound"
  wait_for_after "Connected to the JACK server" 1 "note-off 69" "$step_bound"
  stop_jack
  wait "${capture_pids[0]}"
  wait_for "The JACK server stopped" "$step_bound"
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-2.wav" "$run_bound" > "$work/capture2.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" "$step_bound" 2
  wait_for_after "Connected to the JACK server" 2 "note-off 69" "$step_bound"
  quit_program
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
  "$capture" "$client:out_1" "$artefacts/standalone-capture-held-1.wav" "$run_bound" > "$work/capture1.txt" 2>&1 &
  capture_pids+=($!)
  run_program --dead-line "$run_bound" --release-while-down --quit-after-note
  wait_for "driver: note-on 69" "$step_bound"
  # The note reaches the instrument with the next blocks; the first recording shows it did.
  sleep 2
  stop_jack
  wait "${capture_pids[0]}"
  wait_for "The JACK server stopped" "$step_bound"
  wait_for "driver: note-off 69 while the device is down" "$step_bound"
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-held-2.wav" "$run_bound" > "$work/capture2.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" "$step_bound"
  wait_for "driver: device back, note-on 72" "$step_bound"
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
  run_program --dead-line "$run_bound" --quit-after-note
  wait_for "driver: settings dialog shown" "$step_bound"
  wait_for "No audio device is open" "$step_bound"
  wait_for "driver: editor attached" "$step_bound"
  start_jack jackd.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-late.wav" "$run_bound" > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" "$step_bound"
  wait_for_after "Connected to the JACK server" 1 "note-on 69" "$step_bound"
  finish_program
  wait "${capture_pids[0]}"
  check_capture "$work/capture.txt" "after the server started"
  echo "end to end: first start from an empty data folder before the JACK server, joined it when it started ($captured)"
  ;;
late-server-after-first-run)
  rm -f "$folder/Standalone.pref"
  start_jack jackd1.txt
  run_program --dead-line "$run_bound" --quit-after-note
  wait_for "driver: settings dialog shown" "$step_bound"
  finish_program
  grep -q 'name="AudioDeviceOutputType" val="JACK"' "$folder/Standalone.pref" \
    || fail "the device type shown in the dialog was not kept: $(cat "$folder/Standalone.pref" 2> /dev/null)"
  stop_jack
  run_program --dead-line "$run_bound" --quit-after-note
  wait_for "The JACK server is not running" "$step_bound"
  wait_for "driver: editor attached" "$step_bound"
  start_jack jackd2.txt
  "$capture" "$client:out_1" "$artefacts/standalone-capture-after-first-run.wav" "$run_bound" > "$work/capture.txt" 2>&1 &
  capture_pids+=($!)
  wait_for "Connected to the JACK server: playing through \"system\"" "$step_bound"
  wait_for_after "Connected to the JACK server" 1 "note-on 69" "$step_bound"
  finish_program
  wait "${capture_pids[0]}"
  check_capture "$work/capture.txt" "after the server started"
  echo "end to end: after a first run whose dialog was closed, a start before the JACK server joined it when it started ($captured)"
  ;;
*)
  fail "unknown scenario"
  ;;
esac
