#!/usr/bin/env bash
# Two runs of the standalone program on the built bundle under an X server: the first leaves the
# last-state files, the second restores them and, nothing having changed, writes back the same
# bytes. "--dead-line 0" also ends the settings dialog that a first start shows.
# The program starts about twenty times: all of them share one X server, started once (on a busy
# machine each start of a server costs seconds), and nothing is bounded tighter than a hang needs.
set -euo pipefail
if [ -z "${SYLO_TWO_RUNS_X:-}" ]; then
  SYLO_TWO_RUNS_X=1 exec xvfb-run -a -s "-screen 0 1280x1200x24" bash "$0" "$@"
fi
program="$1"
bundle="$2"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
folder="$XDG_DATA_HOME/Melvora/Vantorin Qorm V"

# A run under the script's X server.
xrun() {
  "$@"
}
run() {
  xrun "$program" --plugin-path "$bundle" --dead-line 0 > "$XDG_DATA_HOME/out.txt"
  grep -q "charg" "$XDG_DATA_HOME/out.txt"
}
run
for f in p c; do
  test -s "$folder/Vantorin Qorm V_Last.state$f" || { echo "no state file $f after the first run"; exit 1; }
  cp "$folder/Vantorin Qorm V_Last.state$f" "$XDG_DATA_HOME/first.$f"
done
run
for f in p c; do
  cmp "$folder/Vantorin Qorm V_Last.state$f" "$XDG_DATA_HOME/first.$f" || { echo "state $f changed across a run"; exit 1; }
done
# No temporary file of the saves is left (each process writes through names of its own).
if ls "$folder"/*.tmp* > /dev/null 2>&1; then echo "temporary files left: $(ls "$folder")"; exit 1; fi

# A termination request (Ctrl+C, SIGTERM) quits like the close button: the last state is written.
rm -f "$folder/Vantorin Qorm V_Last.state"? "$XDG_DATA_HOME/out.txt" "$XDG_DATA_HOME/pid"
xrun sh -c '"$1" --plugin-path "$2" --dead-line 60 > "$3/out.txt" & echo $! > "$3/pid"; wait $!' \
  sh "$program" "$bundle" "$XDG_DATA_HOME" &
runner=$!
end=$(( SECONDS + 300 ))
while [ "$SECONDS" -le "$end" ]; do
  test -s "$XDG_DATA_HOME/pid" && grep -q "charg" "$XDG_DATA_HOME/out.txt" 2> /dev/null && break
  sleep 0.1
done
test -s "$XDG_DATA_HOME/pid" || { echo "the program did not start"; exit 1; }
sleep 0.5
kill -TERM "$(cat "$XDG_DATA_HOME/pid")"
wait "$runner" || { echo "a termination request did not quit cleanly"; exit 1; }
for f in p c; do
  test -s "$folder/Vantorin Qorm V_Last.state$f" || { echo "no state file $f after a termination request"; exit 1; }
done
cp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"

# A module that cannot be loaded: the message with the loader's reason, a failure exit, and the
# files untouched.
if xrun "$program" --plugin-path "$XDG_DATA_HOME/none.vst3" --dead-line 0 > "$XDG_DATA_HOME/out.txt"; then
  echo "a missing module did not fail"; exit 1
fi
grep -q "erreur de chargement du module" "$XDG_DATA_HOME/out.txt"
grep -q "^Cannot load the plug-in module \".*none.vst3\": .*none.vst3: cannot open shared object file" "$XDG_DATA_HOME/out.txt" \
  || { echo "no reason given for a module that cannot be loaded"; cat "$XDG_DATA_HOME/out.txt"; exit 1; }
cmp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"
grep -q "No audio device could be opened" "$XDG_DATA_HOME/out.txt" && { echo "a missing module opened devices"; exit 1; }

# No X server: a clear message and a failure exit, nothing loaded, the files untouched.
if env -u DISPLAY "$program" --plugin-path "$bundle" --dead-line 0 > "$XDG_DATA_HOME/out.txt"; then
  echo "no display did not fail"; exit 1
fi
grep -q "No display: the program needs an X server" "$XDG_DATA_HOME/out.txt"
grep -q "charg" "$XDG_DATA_HOME/out.txt" && { echo "the module was loaded without a display"; exit 1; }
cmp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"

# Deadlines that are not a number of seconds the program can wait: refused at once, in words,
# with a failure exit, before anything is loaded.
for value in -1 2147484 abc 1e3 3abc "2 minutes"; do
  if timeout 120 "$program" --plugin-path "$bundle" --dead-line "$value" > "$XDG_DATA_HOME/out.txt"; then
    echo "--dead-line $value did not fail"; exit 1
  fi
  [ "$?" = 124 ] && { echo "--dead-line $value never quit"; exit 1; }
  grep -q "^--dead-line .*seconds" "$XDG_DATA_HOME/out.txt" || { echo "--dead-line $value: no message"; exit 1; }
  grep -q "charg" "$XDG_DATA_HOME/out.txt" && { echo "--dead-line $value loaded the module"; exit 1; }
  cmp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"
done
# The system report only on request.
grep -q "Time and date" "$XDG_DATA_HOME/out.txt" && { echo "a system report without being asked"; exit 1; }
xrun "$program" --plugin-path "$bundle" --dead-line 0 --system-report > "$XDG_DATA_HOME/out.txt" 2>&1
grep -q "^Time and date: " "$XDG_DATA_HOME/out.txt" || { echo "no system report when asked for"; exit 1; }

# A last state the program does not restore is kept aside under a name that says so, and said
# once; the pair written at quit is the run's own.
keep_case() { # <name> <how to spoil the pair> <words expected>
  rm -rf "$folder"/*.unrestored-* "$folder/Vantorin Qorm V_Last.state"?
  run
  cp "$folder/Vantorin Qorm V_Last.statec" "$XDG_DATA_HOME/good.c"
  cp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/good.p"
  eval "$2"
  run
  grep -q "^The last state was not restored: $3" "$XDG_DATA_HOME/out.txt" \
    || { echo "$1: not said"; cat "$XDG_DATA_HOME/out.txt"; exit 1; }
  [ "$(grep -c "last state" "$XDG_DATA_HOME/out.txt")" = 1 ] || { echo "$1: said more than once"; exit 1; }
  grep -q "Assertion failed" "$XDG_DATA_HOME/out.txt" && { echo "$1: a developer report"; exit 1; }
  ls "$folder"/*.unrestored-* > /dev/null 2>&1 || { echo "$1: nothing kept"; exit 1; }
  for f in p c; do test -f "$folder/Vantorin Qorm V_Last.state$f" || { echo "$1: no new pair"; exit 1; }; done
}
keep_case "only the processor's file" 'rm "$folder/Vantorin Qorm V_Last.statec"' '"Vantorin Qorm V_Last.statec" is missing'
cmp "$folder"/"Vantorin Qorm V_Last.statep".unrestored-* "$XDG_DATA_HOME/good.p" || { echo "the good file was not kept"; exit 1; }
keep_case "a folder in the processor's place" \
  'rm "$folder/Vantorin Qorm V_Last.statep"; mkdir "$folder/Vantorin Qorm V_Last.statep"' \
  '"Vantorin Qorm V_Last.statep" is a folder, not a file'
cmp "$folder"/"Vantorin Qorm V_Last.statec".unrestored-* "$XDG_DATA_HOME/good.c" || { echo "the good file was not kept"; exit 1; }
keep_case "a truncated processor state" 'head -c 100 "$XDG_DATA_HOME/good.p" > "$folder/Vantorin Qorm V_Last.statep"' \
  'the instrument refused the contents of "Vantorin Qorm V_Last.statep"'
keep_case "20 MB of one byte" 'head -c 20000000 /dev/zero | tr "\\0" Z > "$folder/Vantorin Qorm V_Last.statep"' \
  'the instrument refused the contents of "Vantorin Qorm V_Last.statep"'
echo "two runs kept the last state"
