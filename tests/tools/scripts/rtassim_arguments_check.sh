#!/bin/sh
# The RTAS host simulator's command line, case by case: every argument it cannot run is refused
# with a message that says why and a non-zero status, and leaves the output file as it was; the
# rates it can run are rendered and labelled with that rate.
# usage: rtassim_arguments_check.sh <RtasHostSimulator> <VST 2.4 build> <work folder>
set -u
SIM=$1
PLUGIN=$2
WORK=$3
rm -rf "$WORK" && mkdir -p "$WORK" || exit 1
OUT="$WORK/out.wav"
failures=0

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# refused <expected status> <message pattern (grep -E)> <arguments...>
refused() {
    status=$1
    pattern=$2
    shift 2
    printf 'a file the user had\n' > "$OUT"
    "$SIM" "$PLUGIN" "$OUT" "$@" > "$WORK/stdout" 2> "$WORK/stderr"
    got=$?
    if [ "$got" -ne "$status" ]; then
        fail "[$*] exits $got, not $status"
    fi
    if ! grep -Eq "$pattern" "$WORK/stderr"; then
        fail "[$*] says no \"$pattern\": $(cat "$WORK/stderr")"
    fi
    if grep -q "Assertion failed" "$WORK/stdout" "$WORK/stderr"; then
        fail "[$*] reports an assertion"
    fi
    if [ "$(cat "$OUT")" != "a file the user had" ]; then
        fail "[$*] changed the output file"
    fi
    echo "refused [$*]: $(cat "$WORK/stderr")"
}

# rendered <rate> <arguments...>: status 0, and the file's header carries the rate.
rendered() {
    rate=$1
    shift
    rm -f "$OUT"
    "$SIM" "$PLUGIN" "$OUT" "$@" > "$WORK/stdout" 2> "$WORK/stderr"
    got=$?
    if [ "$got" -ne 0 ]; then
        fail "[$*] exits $got: $(cat "$WORK/stderr")"
        return
    fi
    if grep -q "Assertion failed" "$WORK/stdout" "$WORK/stderr"; then
        fail "[$*] reports an assertion"
    fi
    header=$(od -An -tu4 -j24 -N4 "$OUT" 2>/dev/null | tr -d ' ')
    if [ "$header" != "$rate" ]; then
        fail "[$*] wrote a file labelled $header Hz, not $rate Hz"
    fi
    echo "rendered [$*] at $header Hz"
}

refused 2 "96000 Hz at most" --rate 192000
refused 2 "96000 Hz at most" --rate 96001
refused 2 "from 8000 to 96000 Hz" --rate 0
refused 2 "from 8000 to 96000 Hz" --rate -48000
refused 2 "from 8000 to 96000 Hz" --rate 7999
refused 2 "whole number of Hz" --rate abc
refused 2 "whole number of Hz" --rate 48000.5
refused 2 "whole number of Hz" --rate 99999999999
refused 2 "a value must follow" --rate
refused 2 "above 0" --seconds 0
refused 2 "above 0" --seconds -1
refused 2 "above 0" --seconds 601
refused 2 "number of seconds" --seconds abc
refused 2 "number of seconds" --seconds nan
refused 2 "not one sample long" --seconds 0.00001
refused 2 "from 1 to 65536 frames" --block 0
refused 2 "whole number of frames" --block 1k
refused 2 "NOTE:START:LEN" --note abc
refused 2 "NOTE:START:LEN" --note 60:0
refused 2 "NOTE:START:LEN" --note 60:0:1:2
refused 2 "NOTE:START:LEN" --note 60:0:1x
refused 2 "a value must follow" --note 60:0:1 --note
refused 2 "not a MIDI note" --note 200:0:1
refused 2 "not a MIDI note" --note -1:0:1
refused 2 "cannot last" --note 60:0:0
refused 2 "cannot start" --note 60:-1:1
refused 2 "C:VALUE:TIME" --control x:0.5:0
refused 2 "from 0 to 1" --control 1:2:0
refused 2 "no control 0" --control 0:0.5:0
refused 2 "unknown option" --bogus 1
refused 1 "no control 9999" --control 9999:0.5:0

rendered 96000 --rate 96000 --seconds 0.2 --note 69:0:0.1
rendered 44100 --rate 44100 --seconds 0.2 --note 69:0:0.1

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "arguments: all cases as expected"
