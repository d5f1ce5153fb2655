#!/usr/bin/env python3
"""Draws the updater's icon: a two-deck controller with a download arrow.

Writes qdxvemo4-updater-<size>.png (48, 128, 256) beside this script, using
only the standard library: every shape is a signed distance field, and a
pixel's coverage is taken from its distance to the shape's edge, which gives
anti-aliased edges at every size without supersampling.

    python3 packaging/icon/make-icon.py
"""
import math
import os
import struct
import zlib

SIZES = (48, 128, 256)

BODY = (52, 56, 64)
PANEL = (74, 79, 90)
PLATTER = (28, 30, 34)
RING = (160, 166, 176)
LABEL = (232, 120, 40)
FADER = (200, 204, 210)
BADGE = (46, 160, 90)
ARROW = (255, 255, 255)


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def ring(px, py, cx, cy, r, width):
    return abs(circle(px, py, cx, cy, r)) - width / 2


def arrow(px, py, cx, cy, s):
    """A downward arrow: a shaft and a triangular head, s is its half height."""
    shaft = rounded_box(px, py, cx, cy - 0.35 * s, 0.18 * s, 0.55 * s, 0.0)
    hy = cy + 0.2 * s  # top edge of the head
    # The head's two slanted edges meet at (cx, cy + s).
    slant = ((abs(px - cx) * 0.8 + (py - (cy + s)) * 0.6))
    head = max(hy - py, slant)
    return min(shaft, head)


# Shapes on a 0..1 canvas, painted in order: (colour, distance function).
SHAPES = [
    (BODY, lambda x, y: rounded_box(x, y, 0.5, 0.5, 0.47, 0.34, 0.08)),
    (PANEL, lambda x, y: rounded_box(x, y, 0.5, 0.5, 0.43, 0.30, 0.05)),
    (PLATTER, lambda x, y: circle(x, y, 0.27, 0.5, 0.19)),
    (PLATTER, lambda x, y: circle(x, y, 0.73, 0.5, 0.19)),
    (RING, lambda x, y: ring(x, y, 0.27, 0.5, 0.15, 0.018)),
    (RING, lambda x, y: ring(x, y, 0.73, 0.5, 0.15, 0.018)),
    (LABEL, lambda x, y: circle(x, y, 0.27, 0.5, 0.05)),
    (LABEL, lambda x, y: circle(x, y, 0.73, 0.5, 0.05)),
    (FADER, lambda x, y: rounded_box(x, y, 0.5, 0.5, 0.012, 0.16, 0.006)),
    (FADER, lambda x, y: rounded_box(x, y, 0.5, 0.43, 0.035, 0.02, 0.008)),
    (BADGE, lambda x, y: circle(x, y, 0.76, 0.76, 0.2)),
    (ARROW, lambda x, y: arrow(x, y, 0.76, 0.76, 0.12)),
]


def render(size):
    rows = []
    for j in range(size):
        row = bytearray([0])  # PNG filter type "none"
        for i in range(size):
            x, y = (i + 0.5) / size, (j + 0.5) / size
            rgb, alpha = (0.0, 0.0, 0.0), 0.0
            for colour, dist in SHAPES:
                cover = min(max(0.5 - dist(x, y) * size, 0.0), 1.0)
                if cover > 0.0:
                    rgb = tuple(c * cover + b * (1 - cover) for c, b in zip(colour, rgb))
                    alpha = cover + alpha * (1 - cover)
            # rgb is premultiplied by alpha here; PNG wants it straight.
            straight = [min(255, round(c / alpha)) if alpha > 0 else 0 for c in rgb]
            row += bytes(straight) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        path = os.path.join(here, "qdxvemo4-updater-%d.png" % size)
        with open(path, "wb") as out:
            out.write(png(size, render(size)))
        print(path)


if __name__ == "__main__":
    main()
