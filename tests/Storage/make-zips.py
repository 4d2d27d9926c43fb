#!/usr/bin/env python3
# Makes the zip files of the zip archive tests in the folder given: real
# archives written by Python's zipfile (stored and deflate members) with
# the files they were made from, and damaged copies of them.
import os
import struct
import sys
import zipfile

out = sys.argv[1]
src = os.path.join(out, "src")
os.makedirs(os.path.join(src, "ui"), exist_ok=True)


def pattern(n, seed):
    return bytes(((i * 31 + seed * 7 + (i >> 8)) & 0xFF) for i in range(n))


files = {
    "a.lua": b"print('a')\n" * 300,
    "b.txt": pattern(5000, 2),
    "ui/c.png": pattern(70000, 3),
    "d.lua": b"return 4\n",
    "empty.txt": b"",
}
for name, data in files.items():
    with open(os.path.join(src, name), "wb") as f:
        f.write(data)

methods = {"a.lua": zipfile.ZIP_DEFLATED, "b.txt": zipfile.ZIP_STORED, "ui/c.png": zipfile.ZIP_DEFLATED,
           "d.lua": zipfile.ZIP_STORED, "empty.txt": zipfile.ZIP_DEFLATED}
good = os.path.join(out, "good.zip")
with zipfile.ZipFile(good, "w") as z:
    z.writestr(zipfile.ZipInfo("ui/"), b"")  # a directory entry
    for name, data in files.items():
        z.write(os.path.join(src, name), name, compress_type=methods[name])
raw = open(good, "rb").read()

# Offsets of the local headers, in order.
headers = []
at = 0
while raw[at:at + 4] == b"PK\x03\x04":
    n, m = struct.unpack_from("<HH", raw, at + 26)
    size = struct.unpack_from("<I", raw, at + 18)[0]
    headers.append(at)
    at += 30 + n + m + size


def header_of(name):
    for h in headers:
        n = struct.unpack_from("<H", raw, h + 26)[0]
        if raw[h + 30:h + 30 + n].decode() == name:
            return h
    raise KeyError(name)


def patched(name, edit):
    data = bytearray(raw)
    edit(data)
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(data))


def set_u32(data, at, value):
    struct.pack_into("<I", data, at, value)


a = header_of("a.lua")
patched("bad-crc.zip", lambda d: set_u32(d, a + 14, struct.unpack_from("<I", d, a + 14)[0] ^ 1))
patched("encrypted-flag.zip", lambda d: struct.pack_into("<H", d, a + 6, 0x80))
patched("huge-size.zip", lambda d: set_u32(d, a + 22, 0xFFFFFFF0))
patched("short-size.zip", lambda d: set_u32(d, a + 22, len(files["a.lua"]) - 1))
patched("packed-past-end.zip", lambda d: set_u32(d, a + 18, 0x7FFFFFF0))
n_a = struct.unpack_from("<HH", raw, a + 26)
data_a = a + 30 + n_a[0] + n_a[1]
patched("flipped-data.zip", lambda d: d.__setitem__(data_a + 5, d[data_a + 5] ^ 0x55))
b = header_of("b.txt")
patched("stored-sizes-differ.zip", lambda d: set_u32(d, b + 22, len(files["b.txt"]) + 1))
patched("bad-signature.zip", lambda d: d.__setitem__(b, ord("X")))
with open(os.path.join(out, "truncated.zip"), "wb") as f:
    f.write(raw[:header_of("ui/c.png") + 100])

# A first member of method 12 (bzip2).
with zipfile.ZipFile(os.path.join(out, "bzip2.zip"), "w") as z:
    z.writestr(zipfile.ZipInfo("x.txt"), b"x" * 100, compress_type=zipfile.ZIP_BZIP2)
    z.writestr("y.txt", b"y")

# Names that would leave an archive's folders, beside an ordinary one.
with zipfile.ZipFile(os.path.join(out, "escape.zip"), "w") as z:
    for name in ("../up.txt", "c:/drive.txt", "sub/../../up2.txt", "kept.txt"):
        info = zipfile.ZipInfo(name)
        z.writestr(info, b"bytes of " + name.encode())
