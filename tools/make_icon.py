#!/usr/bin/env python3
"""Draws the application's icon: a floor plan's walls in white on a blue
rounded square. Writes the scalable SVG and the PNG sizes the desktop's icon
theme wants into Resources/desktop/icons/. Plain Python (zlib), so the
output is the same on every machine.

    tools/make_icon.py [output folder]
"""
import os
import struct
import sys
import zlib

# The drawing on a 256-unit square.
SIDE = 256
RADIUS = 44
TOP = (78, 140, 205)
BOTTOM = (38, 84, 150)
WALL = 14
# Outer walls, then inner walls: (x0, y0, x1, y1) rectangles, with gaps
# left for the doors.
WALLS = [
    (44, 52, 212, 52 + WALL),        # top
    (44, 190, 120, 190 + WALL),      # bottom left of the door
    (156, 190, 212, 190 + WALL),     # bottom right of the door
    (44, 52, 44 + WALL, 204),        # left
    (198, 52, 212, 204),             # right
    (120, 52, 120 + WALL, 110),      # inner wall, above its door
    (120, 146, 120 + WALL, 204),     # inner wall, below its door
    (134, 118, 212, 118 + WALL),     # inner wall to the right
]
SIZES = (48, 64, 128, 256)


def inside_rounded(x, y):
    cx = min(max(x, RADIUS), SIDE - RADIUS)
    cy = min(max(y, RADIUS), SIDE - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def on_wall(x, y):
    return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in WALLS)


def colour_at(x, y):
    """Straight RGBA at a point of the 256-unit square."""
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    if on_wall(x, y):
        return (255, 255, 255, 255)
    t = y / SIDE
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,)


def render(size, samples=4):
    rows = []
    scale = SIDE / size
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale)
                    # Premultiplied while averaging, so the edge keeps its colour.
                    for i in range(3):
                        acc[i] += c[i] * c[3]
                    acc[3] += c[3]
            n = samples * samples
            a = acc[3] / n
            rgb = [round(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)]
            row += bytes(rgb + [round(a)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    def hexc(c):
        return "#%02x%02x%02x" % c
    walls = "\n".join(
        f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" fill="#ffffff"/>' for x0, y0, x1, y1 in WALLS)
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIDE}" height="{SIDE}" viewBox="0 0 {SIDE} {SIDE}">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hexc(TOP)}"/>
      <stop offset="1" stop-color="{hexc(BOTTOM)}"/>
    </linearGradient>
  </defs>
  <rect width="{SIDE}" height="{SIDE}" rx="{RADIUS}" fill="url(#sky)"/>
{walls}
</svg>
'''


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "Resources", "desktop", "icons")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "tessary.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(out, f"tessary-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
