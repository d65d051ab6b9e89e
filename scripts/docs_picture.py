#!/usr/bin/env python3
"""Lays out docs/dithering.png from a BMP that quorel-paint painted.

    docs_picture.py BANDS.bmp OUT.png CROP_LEFT CROP_WIDTH BAND_HEIGHT GAP

BANDS.bmp holds two bands of the same blend, the plain one at the top and the
dithered one BAND_HEIGHT + GAP rows below it. OUT.png gets the two bands as
they are, and under them a crop of each (CROP_WIDTH columns from CROP_LEFT,
half the band's height) magnified four times and contrast-stretched: each
channel's range in the two crops is spread over 0-255, so that the plain
blend's steps show on any screen. The PNG is written the same way each time, so the
committed picture can be checked against a fresh one."""
import struct
import sys
import zlib

SCALE = 4


def read_bmp(path):
    """Rows top first, each a list of (red, green, blue): the uncompressed,
    bottom-up 24-bit BMP that quorel-paint writes."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if data[:2] != b"BM" or bits != 24 or height <= 0:
        sys.exit(f"{path}: not a bottom-up 24-bit BMP")
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][:3 * width]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, 3 * width, 3)])
    return rows


def write_png(path, rows):
    """8-bit RGB, no filter, no time stamp."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def main(bands, out, left, width, band, gap):
    rows = read_bmp(bands)
    crops = [[row[left:left + width] for row in rows[top:top + band // 2]] for top in (0, band + gap)]
    seen = [p for crop in crops for row in crop for p in row]
    low = [min(p[c] for p in seen) for c in range(3)]
    high = [max(p[c] for p in seen) for c in range(3)]

    def stretch(pixel):
        return tuple((pixel[c] - low[c]) * 255 // max(high[c] - low[c], 1) for c in range(3))

    def magnified(crop):
        return [[stretch(p) for p in row for _ in range(SCALE)] for row in crop for _ in range(SCALE)]

    white = (255, 255, 255)
    plain, dithered = magnified(crops[0]), magnified(crops[1])
    between = [white] * (len(rows[0]) - 2 * len(plain[0]))
    picture = rows[:2 * band + gap] + [[white] * len(rows[0])] * gap
    picture += [p + between + d for p, d in zip(plain, dithered)]
    write_png(out, picture)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], *map(int, sys.argv[3:]))
