#!/usr/bin/env python3
# Writes the engine's compressed block (zlib kind) of a file:
#   "QZBLK\x1a\x01\x00" "ZLIB\0\0\0\x01" u32 size, then the zlib stream.
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
block = b'QZBLK\x1a\x01\x00' + b'ZLIB\x00\x00\x00\x01' + struct.pack('<I', len(data)) + zlib.compress(data)
open(sys.argv[2], 'wb').write(block)
