#!/bin/sh
# Files that are not regular files, given preset names in a bank: a named pipe, a device (a link to
# /dev/zero, and a device node where this system lets us make one), a link that leads to itself and
# a folder. The library listing shows only the real preset, and loading each of them ends at once
# with a clear message (a link in a user bank is not followed at all); every call of the test host
# has 30 s before it counts as frozen.
# Arguments: data folder, test host, bundle.
set -u
DATA="$1"; HOST="$2"; BUNDLE="$3"
rm -rf "$DATA" && mkdir -p "$DATA"
export XDG_DATA_HOME="$DATA"
BANK="$DATA/Melvora/Vantorin Qorm V/Preset Library/User/Odd"
fail() { echo "FAIL: $*"; exit 1; }

timeout 60 "$HOST" save-preset "$BUNDLE" "$BANK/Good.qrmp" 17=0.3 > /dev/null || fail "save-preset did not save"
mkfifo "$BANK/pipe.qrmp" || fail "no named pipe"
ln -s /dev/zero "$BANK/zero.qrmp"
ln -s "loop.qrmp" "$BANK/loop.qrmp"
mkdir "$BANK/folder.qrmp"
ODD_FILES="pipe zero loop folder"
if mknod "$BANK/node.qrmp" c 1 3 2> /dev/null; then ODD_FILES="$ODD_FILES node"; fi

START=$(date +%s%N)
timeout 30 "$HOST" list-library "$BUNDLE" > "$DATA/listing.txt" 2> "$DATA/listing.err"
RC=$?
LISTED_MS=$(( ($(date +%s%N) - START) / 1000000 ))
[ $RC -eq 124 ] && fail "list-library froze"
[ $RC -eq 0 ] || fail "list-library failed ($RC): $(cat "$DATA/listing.err")"
[ "$(grep -c "^preset	" "$DATA/listing.txt")" -eq 1 ] || fail "listing: $(cat "$DATA/listing.txt")"
grep -q "^preset	Odd	Good	" "$DATA/listing.txt" || fail "Good is not listed: $(cat "$DATA/listing.txt")"

# The reason each one is refused with, after "Can't open file <path>".
reason() {
  case "$1" in
    loop|zero) echo "it is a link" ;;
    folder) echo "Is a directory" ;;
    *) echo "Not a regular file" ;;
  esac
}
for NAME in $ODD_FILES; do
  START=$(date +%s%N)
  timeout 30 "$HOST" load-preset "$BUNDLE" "$BANK/$NAME.qrmp" > "$DATA/$NAME.out" 2> "$DATA/$NAME.err"
  RC=$?
  MS=$(( ($(date +%s%N) - START) / 1000000 ))
  [ $RC -eq 124 ] && fail "load-preset of $NAME froze"
  [ $RC -eq 1 ] || fail "load-preset of $NAME gave $RC"
  grep -qF "Can't open file $BANK/$NAME.qrmp" "$DATA/$NAME.err" || fail "$NAME: $(cat "$DATA/$NAME.err")"
  grep -qF "$(reason "$NAME")" "$DATA/$NAME.err" || fail "$NAME: $(cat "$DATA/$NAME.err")"
  echo "  $NAME refused in $MS ms"
done
timeout 30 "$HOST" load-preset "$BUNDLE" "$BANK/Good.qrmp" > "$DATA/good.out" 2>&1 || fail "Good did not load: $(cat "$DATA/good.out")"
echo "nonregular-files: listed and refused ($ODD_FILES) in time, listing took $LISTED_MS ms"
