#!/usr/bin/env python3
# An independent parser of the preset file and "plugin.pref" layouts: checks what the test host
# wrote (preset file, preferences file) and prints the values it found.
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[0:4] == b'RIFF' and struct.unpack('<i', d[4:8])[0] == 6868 and d[8:12] == b'VTQM'
assert d[12:16] == b'PRUI' and struct.unpack('<i', d[16:20])[0] == 2372 and struct.unpack('<i', d[20:24])[0] == 7
t = d[24:88].decode('utf-16-le').split('\0')[0]
for k in range(6):
    n = struct.unpack('<i', d[88+384*k:92+384*k])[0]; assert 2 <= n <= 32
assert d[2392:2396] == b'LIST' and struct.unpack('<i', d[2396:2400])[0] == 4476 and d[2400:2404] == b'ZIYP'
u = zlib.decompress(d[2404:])
assert len(u) == 4472 and u[0:4] == b'VSTP' and struct.unpack('<ii', u[4:12]) == (1164, 10)
assert u[1172:1176] == b'PROC' and struct.unpack('<ii', u[1176:1184]) == (3292, 7)
v = struct.unpack('<290f', u[12:12+1160])
print('preset ok: type %r, master volume %.3f, VCF freq %.3f' % (t, v[0], v[17]))
p = open(sys.argv[2], 'rb').read()
assert len(p) == 548 and p[0:4] == b'RIFF' and struct.unpack('<i', p[4:8])[0] == 540 and p[8:16] == b'VTQMPREF'
assert struct.unpack('<ii', p[16:24]) == (528, 7)
print('prefs ok: 131 words, sound design mode %r' % (struct.unpack('<I', p[24:28])[0],))
