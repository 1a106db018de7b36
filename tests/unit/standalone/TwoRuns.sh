#!/usr/bin/env bash
# Two runs of the standalone program on the built bundle under an X server: the first leaves the
# last-state files, the second restores them and, nothing having changed, writes back the same
# bytes. "--dead-line 0" also ends the settings dialog that a first start shows.
set -euo pipefail
program="$1"
bundle="$2"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
folder="$XDG_DATA_HOME/Melvora/Vantorin Qorm V"

xrun() {
  xvfb-run -a -s "-screen 0 1280x1200x24" "$@"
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
test ! -e "$folder/Vantorin Qorm V_Last.statep.tmp"

# A termination request (Ctrl+C, SIGTERM) quits like the close button: the last state is written.
rm -f "$folder/Vantorin Qorm V_Last.state"? "$XDG_DATA_HOME/out.txt" "$XDG_DATA_HOME/pid"
xrun sh -c '"$1" --plugin-path "$2" --dead-line 60 > "$3/out.txt" & echo $! > "$3/pid"; wait $!' \
  sh "$program" "$bundle" "$XDG_DATA_HOME" &
runner=$!
for _ in $(seq 300); do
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

# A module that cannot be loaded: the message, a failure exit, and the files untouched.
if xrun "$program" --plugin-path "$XDG_DATA_HOME/none.vst3" --dead-line 0 > "$XDG_DATA_HOME/out.txt"; then
  echo "a missing module did not fail"; exit 1
fi
grep -q "erreur de chargement du module" "$XDG_DATA_HOME/out.txt"
cmp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"
grep -q "No audio device could be opened" "$XDG_DATA_HOME/out.txt" && { echo "a missing module opened devices"; exit 1; }

# No X server: a clear message and a failure exit, nothing loaded, the files untouched.
if env -u DISPLAY "$program" --plugin-path "$bundle" --dead-line 0 > "$XDG_DATA_HOME/out.txt"; then
  echo "no display did not fail"; exit 1
fi
grep -q "No display: the program needs an X server" "$XDG_DATA_HOME/out.txt"
grep -q "charg" "$XDG_DATA_HOME/out.txt" && { echo "the module was loaded without a display"; exit 1; }
cmp "$folder/Vantorin Qorm V_Last.statep" "$XDG_DATA_HOME/first.p"
echo "two runs kept the last state"
