#!/usr/bin/env python3
"""Draws Korvid's icon (a camera lens with aperture blades) and writes it as
a Windows .ico: 16x16 and 32x32 at 16 and 256 colours, 48x48 at 24 bits."""
import math
import struct
import sys

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    levels = [0, 51, 102, 153, 204, 255]
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(v, v, v) for v in range(8, 248, 6)][:40]
    return (colours + [(0, 0, 0)] * 256)[:256]


def sample(x, y):
    """Colour and coverage of the artwork at (x, y) in [-1, 1]^2."""
    r = math.hypot(x, y)
    if r > 0.96:
        return None
    if r > 0.80:
        return (40, 40, 48)          # lens barrel
    if r > 0.74:
        return (200, 170, 60)        # gold ring
    angle = math.atan2(y, x)
    blade = int(((angle + math.pi) / (2 * math.pi)) * 6) % 6
    inner = 0.30 + 0.06 * math.sin(angle * 6)
    if r < inner:
        return (30, 90, 200)         # the glass seen through the aperture
    shade = 70 + blade * 22
    return (shade, shade, shade + 20)


def render(size, colours=None):
    pixels, mask = [], []
    for row in range(size):
        for col in range(size):
            x = (col + 0.5) / size * 2 - 1
            y = (row + 0.5) / size * 2 - 1
            c = sample(x, y)
            mask.append(c is None)
            c = c or (0, 0, 0)
            if colours is not None:
                c = min(range(len(colours)), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, colours[i])))
            pixels.append(c)
    return pixels, mask


def rows_bottom_up(size, values):
    return [values[r * size:(r + 1) * size] for r in range(size - 1, -1, -1)]


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def image_entry(size, bits):
    colours = VGA16 if bits == 4 else palette256() if bits == 8 else None
    pixels, mask = render(size, colours)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in (colours or []))
    xor = b""
    for row in rows_bottom_up(size, pixels):
        if bits == 24:
            line = b"".join(struct.pack("BBB", b, g, r) for r, g, b in row)
        elif bits == 8:
            line = bytes(row)
        else:
            line = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        xor += pad4(line)
    andmask = b""
    for row in rows_bottom_up(size, mask):
        line = bytearray((size + 7) // 8)
        for i, transparent in enumerate(row):
            if transparent:
                line[i // 8] |= 0x80 >> (i % 8)
        andmask += pad4(bytes(line))
    return header + table + xor + andmask


def main(path):
    formats = [(16, 4), (16, 8), (32, 4), (32, 8), (48, 24)]
    images = [image_entry(s, b) for s, b in formats]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits), data in zip(formats, images):
        out += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
