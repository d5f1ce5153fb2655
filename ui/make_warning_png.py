#!/usr/bin/env python3
"""Draws the window's warning icon: a yellow triangle with a black outline and
a black exclamation mark on a transparent background, 56 x 55 pixels, and
writes it as an RGBA PNG (standard library only, so anyone can redraw it).

Usage: make_warning_png.py OUTPUT.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 56, 55
SUPERSAMPLE = 4  # samples per pixel side, for smooth edges

YELLOW = (255, 204, 0)
BLACK = (0, 0, 0)

# Triangle corners (pixel coordinates), apex at the top centre.
APEX = (28.0, 2.0)
LEFT = (1.5, 52.5)
RIGHT = (54.5, 52.5)
OUTLINE = 2.6


def inside_triangle(x, y, inset):
    """True when (x, y) lies in the triangle shrunk by `inset` pixels."""
    for (ax, ay), (bx, by) in ((APEX, RIGHT), (RIGHT, LEFT), (LEFT, APEX)):
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        # Signed distance to the edge; the corners run clockwise on screen.
        if ((x - ax) * ey - (y - ay) * ex) / length > -inset:
            return False
    return True


def in_exclamation(x, y):
    bar_top, bar_bottom, half_top, half_bottom = 17.0, 38.0, 3.2, 2.2
    if bar_top <= y <= bar_bottom:
        t = (y - bar_top) / (bar_bottom - bar_top)
        if abs(x - 28.0) <= half_top + (half_bottom - half_top) * t:
            return True
    return math.hypot(x - 28.0, y - 44.5) <= 3.3


def sample(x, y):
    """Colour and coverage (0 or 1) of one sub-pixel sample."""
    if not inside_triangle(x, y, 0.0):
        return BLACK, 0.0
    if not inside_triangle(x, y, OUTLINE) or in_exclamation(x, y):
        return BLACK, 1.0
    return YELLOW, 1.0


def pixel(px, py):
    r = g = b = a = 0.0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            colour, cover = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
            r += colour[0] * cover
            g += colour[1] * cover
            b += colour[2] * cover
            a += cover
    if a == 0:
        return (0, 0, 0, 0)
    # Straight (not premultiplied) alpha, as PNG stores it.
    return (round(r / a), round(g / a), round(b / a), round(255 * a / (n * n)))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    with open(sys.argv[1], "wb") as f:
        f.write(encode_png(rows))


if __name__ == "__main__":
    main()
