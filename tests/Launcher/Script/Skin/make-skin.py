#!/usr/bin/env python3
# Writes the skin the script-class tests embed into a folder: opaque PNG
# images of single colours (so that pixels read back name the image that
# drew them), a Windows region block, and a plain stand-in loader.
import struct, sys, zlib, os

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def png(name, width, height, rgb, inner=None):
    """A width x height RGBA image of colour rgb; `inner` (rgb, margin)
    paints a centred rectangle of another colour."""
    rows = []
    for y in range(height):
        row = bytearray(b'\x00')
        for x in range(width):
            c = rgb
            if inner is not None:
                ic, m = inner
                if m <= x < width - m and m <= y < height - m:
                    c = ic
            row += bytes(((c >> 16) & 255, (c >> 8) & 255, c & 255, 255))
        rows.append(bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')
    open(os.path.join(out, name), 'wb').write(data)

# The frame window: background, buttons, progress bar.
png('frame_bg.png', 400, 300, 0x204080)
png('button.png', 60, 24, 0xC03030)
png('button_hover.png', 60, 24, 0x30C030)
png('button_pressed.png', 60, 24, 0x3030C0)
png('close.png', 16, 16, 0xE0E0E0, (0x101010, 4))
png('progress_full.png', 200, 12, 0xF0D000)
png('progress_empty.png', 200, 12, 0x606060)
# The main window's caption band, icon, logo and caption items.
png('caption_left.png', 200, 60, 0x402000)
png('caption_middle.png', 10, 60, 0x604020)
png('caption_right.png', 120, 60, 0x806040)
png('caption_icon.png', 24, 24, 0xFFFFFF, (0x00A0A0, 6))
png('logo.png', 100, 50, 0x00C0C0)
png('item.png', 40, 20, 0xA000A0)
png('item_hover.png', 40, 20, 0xFF80FF)
png('item_text_bg.png', 80, 20, 0x303000)
png('caption_button.png', 20, 20, 0x00FF00)

# Region data (RGNDATAHEADER, then the rectangles): the frame window's
# left 300 pixels, and a 100 x 100 square below its right part.
rects = [(0, 0, 300, 300), (300, 200, 400, 300)]
header = struct.pack('<IIII4i', 32, 1, len(rects), 16 * len(rects), 0, 0, 400, 300)
open(os.path.join(out, 'region.bin'), 'wb').write(header + b''.join(struct.pack('<4i', *r) for r in rects))

# An empty resource (it clears what it names).
open(os.path.join(out, 'empty.bin'), 'wb').close()

# A stand-in loader: plain bytes the tests compare.
open(os.path.join(out, 'loader.bin'), 'wb').write(b'QARNO STAND-IN LOADER\r\n' * 64)
