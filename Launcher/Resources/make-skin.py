#!/usr/bin/env python3
# Draws the launcher's skin into a folder at build time: the PNG images
# that "launcher.lua" names (frame and splash backgrounds, image buttons in
# three looks, progress bar, main-window caption band, caption items and
# caption buttons, prompt, boss-key and plug-in windows), the program icon
# "qarno.ico" and "skin.rc", the resource lines that embed the images as
# "DERADODO" resources named after their files.
#   make-skin.py <output folder>
# Plain Python (zlib only); every image is drawn from a few shapes, so the
# tree keeps no binary art.
import os
import struct
import sys
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

ACCENT = (0xE0, 0x7A, 0x1F)   # the product's orange
DARK = (0x1E, 0x24, 0x33)
DARKER = (0x12, 0x16, 0x20)
LIGHT = (0xF2, 0xF4, 0xF8)


class Image:
    def __init__(self, width, height, colour=(0, 0, 0), alpha=255):
        self.w, self.h = width, height
        self.px = [[colour + (alpha,)] * width for _ in range(height)]

    def put(self, x, y, colour, alpha=255):
        if 0 <= x < self.w and 0 <= y < self.h:
            if alpha >= 255:
                self.px[y][x] = tuple(colour) + (255,)
            else:
                r, g, b, a = self.px[y][x]
                k = alpha / 255.0
                self.px[y][x] = (int(r + (colour[0] - r) * k), int(g + (colour[1] - g) * k),
                                 int(b + (colour[2] - b) * k), max(a, alpha))

    def fill(self, x0, y0, x1, y1, colour, alpha=255):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                if alpha >= 255:
                    row[x] = tuple(colour) + (255,)
                else:
                    self.put(x, y, colour, alpha)

    def gradient(self, x0, y0, x1, y1, top, bottom):
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            k = (y - y0) / span
            c = tuple(int(top[i] + (bottom[i] - top[i]) * k) for i in range(3))
            self.fill(x0, y, x1, y + 1, c)

    def frame(self, x0, y0, x1, y1, colour, width=1):
        self.fill(x0, y0, x1, y0 + width, colour)
        self.fill(x0, y1 - width, x1, y1, colour)
        self.fill(x0, y0, x0 + width, y1, colour)
        self.fill(x1 - width, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour, width=2):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            self.fill(int(x - width / 2 + 0.5), int(y - width / 2 + 0.5),
                      int(x + width / 2 + 0.5), int(y + width / 2 + 0.5), colour)

    def disc(self, cx, cy, r, colour, alpha=255):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, colour, alpha)

    def png(self):
        raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


written = []


def save(name, image):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(image.png())
    written.append(name)


# Glyphs of buttons, drawn into a box of size s at (0, 0).
def glyph(image, kind, s, colour):
    m = s // 3
    if kind == 'drop':
        for i in range(s // 3):
            image.fill(s // 2 - s // 3 + i, s // 2 - 2 + i, s // 2 + s // 3 - i, s // 2 - 1 + i, colour)
    elif kind == 'close':
        image.line(m, m, s - m - 1, s - m - 1, colour)
        image.line(s - m - 1, m, m, s - m - 1, colour)
    elif kind == 'min':
        image.fill(m, s - m - 2, s - m, s - m, colour)
    elif kind == 'max':
        image.frame(m, m, s - m, s - m, colour, 2)
    elif kind == 'restore':
        image.frame(m + 2, m - 2, s - m + 2, s - m - 2, colour, 1)
        image.fill(m - 1, m + 1, s - m - 1, s - m + 1, DARK)
        image.frame(m - 1, m + 1, s - m - 1, s - m + 1, colour, 2)
    elif kind == 'tray':
        image.fill(m, s - m - 2, s - m, s - m, colour)
        image.line(s // 2, m, s // 2, s - m - 4, colour)
    elif kind == 'refresh':
        for i in range(300):
            import math
            a = math.radians(40 + i)
            image.put(int(s / 2 + (s / 3.2) * math.cos(a)), int(s / 2 + (s / 3.2) * math.sin(a)), colour)
            image.put(int(s / 2 + (s / 3.2 - 1) * math.cos(a)), int(s / 2 + (s / 3.2 - 1) * math.sin(a)), colour)
        image.fill(s - m - 1, m - 1, s - m + 2, m + 3, colour)
    elif kind == 'clean':
        image.line(m, s - m, s - m, m, colour, 3)
        image.fill(m - 2, s - m - 1, m + 4, s - m + 2, colour)
    elif kind == 'boss':
        image.disc(s / 2, s / 2 - 2, s / 6, colour)
        image.fill(m, s - m, s - m, s - m + 2, colour)
    elif kind == 'game':
        image.line(m, m, s - m, s // 2, colour)
        image.line(s - m, s // 2, m, s - m, colour)
        image.line(m, m, m, s - m, colour)


# A glyph centred in a box wider than high.
class Shifted:
    def __init__(self, image, dx):
        self.image, self.dx = image, dx

    def __getattr__(self, name):
        target = getattr(self.image, name)
        dx = self.dx

        def shifted(x0, y0, *rest, **named):
            if name in ('fill', 'frame', 'line'):
                rest = (rest[0] + dx,) + rest[1:]
            return target(x0 + dx, y0, *rest, **named)
        return shifted


# The three looks of a button: normal, hover (lighter), pressed (accent);
# square unless a height is given (the glyph then sits in the middle).
def square_buttons(prefix, kind, size, height=None, base=DARK):
    height = height or size
    looks = (('', base, LIGHT), ('_hover', (0x3A, 0x44, 0x5C), LIGHT), ('_down', ACCENT, LIGHT))
    for suffix, back, fore in looks:
        im = Image(size, height, back)
        if kind == 'close' and suffix == '_hover':
            im = Image(size, height, (0xC8, 0x32, 0x2A))
        glyph(Shifted(im, (size - height) // 2), kind, height, fore)
        save('%s%s.png' % (prefix, suffix), im)


# A wide text-less button with a rounded accent face and a mark: a
# chevron ("go on", yes) or a cross (no).
def wide_buttons(prefix, width, height, mark='chevron'):
    for suffix, top, bottom in (('', (0xF0, 0x90, 0x38), (0xC8, 0x62, 0x10)),
                                ('_hover', (0xFF, 0xA8, 0x50), (0xD8, 0x72, 0x20)),
                                ('_down', (0xB0, 0x58, 0x10), (0xC8, 0x62, 0x10))):
        im = Image(width, height, (0, 0, 0), 0)
        im.gradient(2, 0, width - 2, height, top, bottom)
        im.fill(0, 2, 2, height - 2, bottom)
        im.fill(width - 2, 2, width, height - 2, bottom)
        if mark == 'cross':
            im.line(width // 2 - 6, height // 2 - 6, width // 2 + 6, height // 2 + 6, LIGHT)
            im.line(width // 2 + 6, height // 2 - 6, width // 2 - 6, height // 2 + 6, LIGHT)
        else:
            im.line(width // 2 - 6, height // 2 - 7, width // 2 + 7, height // 2, LIGHT)
            im.line(width // 2 + 7, height // 2, width // 2 - 6, height // 2 + 7, LIGHT)
        save('%s%s.png' % (prefix, suffix), im)


def window_background(name, width, height, band=36):
    im = Image(width, height)
    im.gradient(0, 0, width, height, DARK, DARKER)
    im.gradient(0, 0, width, band, (0x2C, 0x34, 0x48), DARK)
    im.fill(0, band, width, band + 2, ACCENT)
    im.frame(0, 0, width, height, (0x44, 0x4E, 0x66))
    # The product mark: an orange disc with a dark inner ring.
    im.disc(band // 2 + 2, band // 2, band // 2 - 8, ACCENT)
    im.disc(band // 2 + 2, band // 2, band // 2 - 13, DARK)
    save(name, im)


# First frame window (800 x 600, the portal page fills the area below the band).
window_background('frame_bg.png', 800, 600)
square_buttons('frame_close', 'close', 28)
square_buttons('frame_min', 'min', 28)
wide_buttons('frame_play', 120, 36)

# Splash (slot 6), layered: rounded corners through alpha.
splash = Image(420, 150, (0, 0, 0), 0)
splash.gradient(0, 0, 420, 150, (0x2C, 0x34, 0x48), DARKER)
# Rounded corners: the pixels outside a radius of 8 become transparent.
for cx, cy in ((8, 8), (411, 8), (8, 141), (411, 141)):
    for y in range(cy - 8, cy + 9):
        for x in range(cx - 8, cx + 9):
            outside = (x < 8 or x > 411) and (y < 8 or y > 141)
            if 0 <= x < 420 and 0 <= y < 150 and outside and (x - cx) ** 2 + (y - cy) ** 2 > 64:
                splash.px[y][x] = (0, 0, 0, 0)
splash.disc(60, 62, 30, ACCENT)
splash.disc(60, 62, 19, DARKER)
save('splash_bg.png', splash)
bar = Image(380, 14, ACCENT)
bar.gradient(0, 0, 380, 14, (0xFF, 0xA8, 0x50), ACCENT)
save('bar_full.png', bar)
bar = Image(380, 14, (0x30, 0x38, 0x4C))
bar.frame(0, 0, 380, 14, (0x44, 0x4E, 0x66))
save('bar_empty.png', bar)

# Main window caption band (left, middle, right) and its icon. The band
# has two rows: the title (icon, title text, caption buttons) above, the
# caption items (the launcher's menu) below from MENU_TOP; an accent line
# closes it.
CAPTION = 58
MENU_TOP = 34
ITEM_HEIGHT = 18


def caption_piece(name, width):
    piece = Image(width, CAPTION)
    piece.gradient(0, 0, width, MENU_TOP, (0x2C, 0x34, 0x48), DARK)
    piece.fill(0, MENU_TOP - 2, width, CAPTION - 2, DARK)
    piece.fill(0, CAPTION - 2, width, CAPTION, ACCENT)
    save(name, piece)


caption_piece('caption_left.png', 160)
caption_piece('caption_mid.png', 8)
caption_piece('caption_right.png', 40)
icon = Image(24, 24, (0, 0, 0), 0)
icon.disc(12, 12, 11, ACCENT)
icon.disc(12, 12, 6, DARK)
save('caption_icon.png', icon)

# Caption items (an icon before the text, in the item row), the drop-down
# arrow, the text background, and the caption buttons.
for kind in ('game', 'refresh', 'clean', 'boss'):
    square_buttons('item_' + kind, kind, 22, ITEM_HEIGHT)
square_buttons('item_drop', 'drop', 16, ITEM_HEIGHT)
for kind in ('close', 'max', 'restore', 'min', 'tray'):
    square_buttons('cap_' + kind, kind, 28)
textbg = Image(90, ITEM_HEIGHT, (0x2C, 0x34, 0x48))
textbg.frame(0, 0, 90, ITEM_HEIGHT, (0x44, 0x4E, 0x66))
save('item_textbg.png', textbg)

# The IM window's caption background and close button.
im_caption = Image(8, 28)
im_caption.gradient(0, 0, 8, 26, (0x2C, 0x34, 0x48), DARK)
im_caption.fill(0, 26, 8, 28, ACCENT)
save('im_caption.png', im_caption)
square_buttons('im_close', 'close', 20)

# Prompt (slot 3), boss-key (slot 2) and plug-in (slot 4) windows.
window_background('prompt_bg.png', 340, 170, 30)
window_background('boss_bg.png', 340, 190, 30)
window_background('plugin_bg.png', 380, 190, 30)
wide_buttons('btn_ok', 96, 30)
wide_buttons('btn_no', 96, 30, 'cross')

# The program icon: 32 x 32 and 16 x 16, 32-bit BGRA bitmaps with an AND mask.
def icon_image(size):
    im = Image(size, size, (0, 0, 0), 0)
    im.disc((size - 1) / 2, (size - 1) / 2, size / 2 - 0.5, ACCENT)
    im.disc((size - 1) / 2, (size - 1) / 2, size / 4.5, DARK)
    xor = b''.join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(im.px) for p in row)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + mask_row * size, 0, 0, 0, 0)
    return header + xor + b'\x00' * (mask_row * size)


entries = [icon_image(32), icon_image(16)]
ico = struct.pack('<HHH', 0, 1, len(entries))
offset = 6 + 16 * len(entries)
for size, data in zip((32, 16), entries):
    ico += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
ico += b''.join(entries)
with open(os.path.join(OUT, 'qarno.ico'), 'wb') as f:
    f.write(ico)

with open(os.path.join(OUT, 'skin.rc'), 'w') as f:
    for name in written:
        f.write('%s DERADODO "%s"\n' % (name.upper(), os.path.join(OUT, name)))
