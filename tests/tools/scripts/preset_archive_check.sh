#!/bin/sh
# An archive exported by the test host opens in Python's zipfile with the preset bytes unchanged,
# and imports back into an emptied library. Arguments: data folder, test host, bundle, python3.
set -eu
DATA="$1"; HOST="$2"; BUNDLE="$3"; PY="$4"
rm -rf "$DATA" && mkdir -p "$DATA"
export XDG_DATA_HOME="$DATA"
LIB="$DATA/Melvora/Vantorin Qorm V/Preset Library"
"$HOST" save-preset "$BUNDLE" "$LIB/User/My Bank/Warm.qrmp" 17=0.3
"$HOST" save-preset "$BUNDLE" "$LIB/User/My Bank/Cold.qrmp" 17=0.8
"$HOST" export-presets "$BUNDLE" "$DATA/out/bank"
"$PY" - "$DATA/out/bank.qrmx" "$LIB/User/My Bank" <<'PYEOF'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = [i.filename for i in z.infolist()]
assert names == ['My Bank/Cold.qrmp', 'My Bank/Warm.qrmp'], names
assert all(i.compress_type == 0 for i in z.infolist())
for n in ('Cold', 'Warm'):
    assert z.read('My Bank/%s.qrmp' % n) == open('%s/%s.qrmp' % (sys.argv[2], n), 'rb').read(), n
print('archive ok')
PYEOF
rm -rf "$LIB/User"
"$HOST" import-presets "$BUNDLE" "$DATA/out/bank.qrmx" > "$DATA/listing.txt"
grep -q "preset	My Bank	Cold	" "$DATA/listing.txt"
grep -q "preset	My Bank	Warm	" "$DATA/listing.txt"
echo "import ok"
# An entry whose data fails its CRC never replaces the local preset, even under "overwrite-all":
# the import says so and fails.
"$PY" - "$DATA/out/bank.qrmx" "$DATA/out/damaged.qrmx" <<'PYEOF'
import sys, struct
b = bytearray(open(sys.argv[1], 'rb').read())
assert b[0:4] == b'PK\x03\x04'
name_len, extra_len = struct.unpack_from('<HH', b, 26)
b[30 + name_len + extra_len + 100] ^= 0xFF  # a byte of the first entry's data; its CRC stays
open(sys.argv[2], 'wb').write(b)
PYEOF
cp "$LIB/User/My Bank/Cold.qrmp" "$DATA/cold-before.qrmp"
if "$HOST" import-presets "$BUNDLE" "$DATA/out/damaged.qrmx" overwrite-all > "$DATA/damaged.txt" 2>&1; then
  echo "the damaged archive imported without a word"; cat "$DATA/damaged.txt"; exit 1
fi
grep -q "My Bank/Cold.qrmp: its data is damaged" "$DATA/damaged.txt"
cmp "$LIB/User/My Bank/Cold.qrmp" "$DATA/cold-before.qrmp"
echo "damaged archive refused"
# An archive whose entries Python's zipfile wrote in the ZIP64 form (force_zip64: each entry's own
# header holds the ZIP64 sizes, the end record is ordinary) is refused in the words every ZIP64
# archive gets, and nothing is imported.
"$PY" - "$LIB/User/My Bank/Cold.qrmp" "$DATA/out/zip64.qrmx" <<'PYEOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], 'w') as z:
    with z.open('Zip Bank/Cold.qrmp', 'w', force_zip64=True) as entry:
        entry.write(open(sys.argv[1], 'rb').read())
PYEOF
if "$HOST" import-presets "$BUNDLE" "$DATA/out/zip64.qrmx" > "$DATA/zip64.txt" 2>&1; then
  echo "the ZIP64 archive imported"; cat "$DATA/zip64.txt"; exit 1
fi
grep -q "zip64.qrmx was not imported: it is a ZIP64 archive, and ZIP64 archives are not read" "$DATA/zip64.txt"
test ! -e "$LIB/User/Zip Bank"
echo "ZIP64 entries refused"
