#!/usr/bin/env python3
"""Generates the application's bundle data: the catalogue database, the
furniture, door, window and handle models, the textures, the sky box, the
preview images and the interface images.

Everything is drawn here from simple shapes; the output is deterministic, so
running the script again on the same machine rewrites identical files.

    tools/make_resources.py                # writes into ./Resources
    tools/make_resources.py --out DIR      # writes elsewhere
    tools/make_resources.py --check        # fails when Resources is stale

Standard library only.
"""

import argparse
import filecmp
import math
import os
import shutil
import sqlite3
import struct
import sys
import tempfile
import zlib

# ---------------------------------------------------------------------------
# Image encoders
# ---------------------------------------------------------------------------


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_bytes(width, height, rgba):
    """PNG of 8-bit RGBA pixels (rows top first); RGB when fully opaque."""
    opaque = all(rgba[i] == 255 for i in range(3, len(rgba), 4))
    channels = 3 if opaque else 4
    if opaque:
        pixels = bytearray(width * height * 3)
        pixels[0::3] = rgba[0::4]
        pixels[1::3] = rgba[1::4]
        pixels[2::3] = rgba[2::4]
    else:
        pixels = bytes(rgba)
    stride = width * channels
    raw = bytearray()
    previous = bytes(stride)
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        # Per row, the filter with the smallest sum of magnitudes.
        candidates = [(0, row)]
        sub = bytearray(stride)
        up = bytearray(stride)
        paeth = bytearray(stride)
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            above = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            sub[i] = (row[i] - left) & 0xFF
            up[i] = (row[i] - above) & 0xFF
            paeth[i] = (row[i] - _paeth(left, above, corner)) & 0xFF
        candidates += [(1, sub), (2, up), (4, paeth)]

        def cost(item):
            return sum(v if v < 128 else 256 - v for v in item[1])

        kind, data = min(candidates, key=cost)
        raw.append(kind)
        raw += data
        previous = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if channels == 4 else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) +
            _png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _png_chunk(b"IEND", b""))


_ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14,
    21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53,
    60, 61, 54, 47, 55, 62, 63
]
_LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
    29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
    121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99
]
_CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
             47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32


def jpeg_bytes(width, height, rgba, quality=92):
    """Baseline JPEG, 4:4:4. Huffman tables are flat (every symbol the same
    length), which any decoder accepts and needs no symbol statistics."""
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    tables = [[min(255, max(1, (q * scale + 50) // 100)) for q in base] for base in (_LUMA_Q, _CHROMA_Q)]
    cosines = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
    norm = [1 / math.sqrt(2)] + [1.0] * 7

    def channel(x, y, k):
        x = min(x, width - 1)
        y = min(y, height - 1)
        i = (y * width + x) * 4
        r, g, b = rgba[i], rgba[i + 1], rgba[i + 2]
        if k == 0:
            return 0.299 * r + 0.587 * g + 0.114 * b
        if k == 1:
            return -0.168736 * r - 0.331264 * g + 0.5 * b + 128
        return 0.5 * r - 0.418688 * g - 0.081312 * b + 128

    out_bits = bytearray()
    state = {"acc": 0, "n": 0}

    def put(code, length):
        state["acc"] = (state["acc"] << length) | code
        state["n"] += length
        while state["n"] >= 8:
            state["n"] -= 8
            byte = (state["acc"] >> state["n"]) & 0xFF
            out_bits.append(byte)
            if byte == 0xFF:
                out_bits.append(0)
        state["acc"] &= (1 << state["n"]) - 1

    def magnitude(v):
        size = abs(v).bit_length()
        bits = v if v >= 0 else v + (1 << size) - 1
        return size, bits

    # Flat tables: DC symbols 0..11 are 4-bit codes, AC symbols 8-bit codes.
    ac_symbols = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
    ac_code = {s: i for i, s in enumerate(ac_symbols)}

    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for k in range(3):
                block = [[channel(bx + x, by + y, k) - 128 for x in range(8)] for y in range(8)]
                coefficients = [0] * 64
                for v in range(8):
                    for u in range(8):
                        total = 0.0
                        for y in range(8):
                            row = block[y]
                            cy = cosines[v][y]
                            for x in range(8):
                                total += row[x] * cosines[u][x] * cy
                        value = 0.25 * norm[u] * norm[v] * total
                        coefficients[v * 8 + u] = int(round(value / tables[0 if k == 0 else 1][v * 8 + u]))
                zz = [coefficients[i] for i in _ZIGZAG]
                diff = zz[0] - previous_dc[k]
                previous_dc[k] = zz[0]
                size, bits = magnitude(diff)
                put(size, 4)
                if size:
                    put(bits, size)
                run = 0
                last = max((i for i in range(1, 64) if zz[i] != 0), default=0)
                for i in range(1, last + 1):
                    if zz[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(ac_code[0xF0], 8)
                        run -= 16
                    size, bits = magnitude(zz[i])
                    put(ac_code[(run << 4) | size], 8)
                    put(bits, size)
                    run = 0
                if last < 63:
                    put(ac_code[0x00], 8)
    if state["n"]:
        put((1 << (8 - state["n"])) - 1, 8 - state["n"])

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    dqt = b"".join(bytes([i]) + bytes(tables[i][z] for z in _ZIGZAG) for i in range(2))
    sof = struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1])
    dc_counts = [0, 0, 0, 12] + [0] * 12
    ac_counts = [0] * 7 + [len(ac_symbols)] + [0] * 8
    dht = (bytes([0x00]) + bytes(dc_counts) + bytes(range(12)) + bytes([0x10]) + bytes(ac_counts) +
           bytes(ac_symbols))
    sos = bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])
    return (b"\xff\xd8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00") + segment(0xDB, dqt) +
            segment(0xC0, sof) + segment(0xC4, dht) + segment(0xDA, sos) + bytes(out_bits) + b"\xff\xd9")


# ---------------------------------------------------------------------------
# A small RGBA canvas with anti-aliased polygons
# ---------------------------------------------------------------------------


def _hash(*values):
    h = 2166136261
    for v in values:
        h = ((h ^ (v & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0x5BD1E995) & 0xFFFFFFFF
        h ^= h >> 15
    return h


def noise(x, y, seed=0):
    """Deterministic value in [0, 1) per integer lattice point."""
    return _hash(int(x), int(y), seed) / 4294967296.0


def smooth_noise(x, y, cell, seed=0, period=None):
    """Bilinear value noise with the given cell size; tiles when `period`
    (in cells) is given."""
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx = fx * fx * (3 - 2 * fx)
    fy = fy * fy * (3 - 2 * fy)

    def at(i, j):
        if period:
            i %= period
            j %= period
        return noise(i, j, seed)

    top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx
    bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        if len(colour) == 3:
            colour = tuple(colour) + (1.0,)
        self.px = [list(colour) for _ in range(width * height)]

    def get(self, x, y):
        return self.px[(y % self.height) * self.width + (x % self.width)]

    def set(self, x, y, colour):
        if len(colour) == 3:
            colour = tuple(colour) + (1.0,)
        self.px[y * self.width + x] = list(colour)

    def blend(self, x, y, colour, coverage=1.0):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        a = (colour[3] if len(colour) > 3 else 1.0) * coverage
        if a <= 0:
            return
        dst = self.px[y * self.width + x]
        out_a = a + dst[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            dst[i] = (colour[i] * a + dst[i] * dst[3] * (1 - a)) / out_a
        dst[3] = out_a

    def shade(self, fn):
        for y in range(self.height):
            for x in range(self.width):
                c = fn(x, y)
                self.set(x, y, c)

    def polygon(self, points, colour, samples=4, depth=None):
        """Fills a polygon (even-odd), exact coverage across a row and
        `samples` sub-rows down it. With `depth` = (plane, buffer), a pixel
        is drawn only where the plane a x + b y + c is not behind what the
        buffer holds (larger is nearer)."""
        if len(points) < 3:
            return
        ys = [p[1] for p in points]
        y_min = max(0, int(math.floor(min(ys))))
        y_max = min(self.height - 1, int(math.ceil(max(ys))))
        edges = list(zip(points, points[1:] + points[:1]))
        for y in range(y_min, y_max + 1):
            coverage = {}
            for s in range(samples):
                sy = y + (s + 0.5) / samples
                xs = []
                for (x0, y0), (x1, y1) in edges:
                    if (y0 <= sy < y1) or (y1 <= sy < y0):
                        xs.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
                xs.sort()
                for i in range(0, len(xs) - 1, 2):
                    a, b = max(0.0, xs[i]), min(float(self.width), xs[i + 1])
                    if b <= a:
                        continue
                    ia, ib = int(math.floor(a)), int(math.floor(b))
                    if ia == ib:
                        coverage[ia] = coverage.get(ia, 0) + (b - a) / samples
                        continue
                    coverage[ia] = coverage.get(ia, 0) + (ia + 1 - a) / samples
                    for x in range(ia + 1, ib):
                        coverage[x] = coverage.get(x, 0) + 1.0 / samples
                    if ib < self.width:
                        coverage[ib] = coverage.get(ib, 0) + (b - ib) / samples
            for x, c in coverage.items():
                if depth:
                    (a, b, k), buffer = depth
                    d = a * (x + 0.5) + b * (y + 0.5) + k
                    index = y * self.width + x
                    if d < buffer[index] - 0.002:
                        continue
                    if c >= 0.5:
                        buffer[index] = max(buffer[index], d)
                self.blend(x, y, colour, min(1.0, c))

    def rect(self, x0, y0, x1, y1, colour):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour)

    def ellipse(self, cx, cy, rx, ry, colour, segments=48):
        self.polygon([(cx + rx * math.cos(2 * math.pi * i / segments), cy + ry * math.sin(2 * math.pi * i / segments))
                      for i in range(segments)], colour)

    def ring(self, cx, cy, r_out, r_in, colour, start=0.0, end=360.0, segments=48):
        pts_out, pts_in = [], []
        for i in range(segments + 1):
            t = math.radians(start + (end - start) * i / segments)
            pts_out.append((cx + r_out * math.cos(t), cy + r_out * math.sin(t)))
            pts_in.append((cx + r_in * math.cos(t), cy + r_in * math.sin(t)))
        if end - start >= 360:
            # Two halves, so the even-odd fill leaves the hole.
            self.ring(cx, cy, r_out, r_in, colour, 0, 180, segments // 2)
            self.ring(cx, cy, r_out, r_in, colour, 180, 360, segments // 2)
            return
        self.polygon(pts_out + pts_in[::-1], colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def rounded_rect(self, x0, y0, x1, y1, radius, colour, segments=8):
        radius = min(radius, (x1 - x0) / 2, (y1 - y0) / 2)
        pts = []
        for cx, cy, a0 in ((x1 - radius, y0 + radius, -90), (x1 - radius, y1 - radius, 0),
                           (x0 + radius, y1 - radius, 90), (x0 + radius, y0 + radius, 180)):
            for i in range(segments + 1):
                t = math.radians(a0 + 90 * i / segments)
                pts.append((cx + radius * math.cos(t), cy + radius * math.sin(t)))
        self.polygon(pts, colour)

    def downsampled(self, factor):
        out = Canvas(self.width // factor, self.height // factor)
        n = factor * factor
        for y in range(out.height):
            for x in range(out.width):
                acc = [0.0, 0.0, 0.0, 0.0]
                for j in range(factor):
                    for i in range(factor):
                        p = self.px[(y * factor + j) * self.width + x * factor + i]
                        acc[0] += p[0] * p[3]
                        acc[1] += p[1] * p[3]
                        acc[2] += p[2] * p[3]
                        acc[3] += p[3]
                a = acc[3] / n
                if acc[3] > 0:
                    out.px[y * out.width + x] = [acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a]
                else:
                    out.px[y * out.width + x] = [0.0, 0.0, 0.0, 0.0]
        return out

    def rgba8(self):
        out = bytearray(self.width * self.height * 4)
        for i, p in enumerate(self.px):
            a = min(1.0, max(0.0, p[3]))
            for k in range(3):
                out[i * 4 + k] = int(round(min(1.0, max(0.0, p[k])) * 255)) if a > 0 else 0
            out[i * 4 + 3] = int(round(a * 255))
        return out

    def png(self):
        return png_bytes(self.width, self.height, self.rgba8())

    def jpeg(self):
        return jpeg_bytes(self.width, self.height, self.rgba8())

    def mean_colour(self):
        n = len(self.px)
        return tuple(sum(p[k] for p in self.px) / n for k in range(3))


def quantised(value, levels=32):
    """Snaps a 0..1 value to a few levels: noise then costs far fewer bytes."""
    return round(value * levels) / levels


# ---------------------------------------------------------------------------
# Textures
# ---------------------------------------------------------------------------


def tex_tiles(size, tiles, tile_colour, grout, variation, seed):
    cell = size // tiles

    def fn(x, y):
        tx, ty = x // cell, y // cell
        lx, ly = x % cell, y % cell
        if lx < 2 or ly < 2:
            return grout
        base = tile_colour(tx, ty)
        n = quantised(smooth_noise(x, y, 8, seed, size // 8)) - 0.5
        return tuple(min(1, max(0, c + n * variation)) for c in base)

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_planks(size, plank_h, base, dark, seed, staggered=True):
    rows = size // plank_h

    def fn(x, y):
        row = y // plank_h
        length = size // 2
        offset = (noise(row, 0, seed) * length) if staggered else 0
        plank = int((x + offset) // length)
        tone = noise(row, plank, seed + 1)
        if y % plank_h == 0 or (staggered and int((x + offset) % length) == 0):
            return mix(dark, (0, 0, 0), 0.35)
        grain = 0.5 + 0.5 * math.sin((y % plank_h) * 0.9 + smooth_noise(x, row * 7, 16, seed + 2, size // 16) * 6)
        t = quantised(0.25 * tone + 0.35 * grain, 24)
        return mix(base, dark, t)

    assert rows * plank_h == size
    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_grain(size, base, dark, seed, stretch=6):
    def fn(x, y):
        n = smooth_noise(x * stretch, y, 64, seed, size * stretch // 64)
        rings = 0.5 + 0.5 * math.sin(n * 24 + x * 2 * math.pi * 3 / size)
        return mix(base, dark, quantised(0.6 * rings, 24))

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_stripes(size, a, b, period):
    c = Canvas(size, size)
    c.shade(lambda x, y: a if (x % period) < period // 2 else b)
    for x in range(0, size, period):
        c.rect(x + period // 2 - 1, 0, x + period // 2 + 1, size, mix(b, (1, 1, 1), 0.3) + (1.0,))
    return c


def tex_dots(size, background, dot, period):
    c = Canvas(size, size, background)
    for j in range(size // period):
        for i in range(size // period):
            cx = i * period + period / 2 + (period / 2 if j % 2 else 0)
            cy = j * period + period / 2
            for ox in (-size, 0, size):
                c.ellipse(cx + ox, cy, period * 0.18, period * 0.18, dot + (1.0,), 16)
    return c


def tex_bricks(size, brick, mortar, seed):
    rows, per_row = 8, 4
    bh, bw = size // rows, size // per_row

    def fn(x, y):
        row = y // bh
        offset = bw // 2 if row % 2 else 0
        col = ((x + offset) // bw) % per_row
        if y % bh < 3 or (x + offset) % bw < 3:
            return mortar
        tone = noise(row, col, seed) - 0.5
        n = quantised(smooth_noise(x, y, 4, seed + 1, size // 4), 16) - 0.5
        return tuple(min(1, max(0, c + tone * 0.18 + n * 0.06)) for c in brick)

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_slate(size, seed):
    rows = 4

    def fn(x, y):
        rh = size // rows
        row = y // rh
        widths = [size // 4, size // 2, size // 4] if row % 2 else [size // 2, size // 2]
        start, col = 0, 0
        for i, w in enumerate(widths):
            if x < start + w:
                col = i
                break
            start += w
        if y % rh < 2 or x - start < 2:
            return (0.18, 0.18, 0.2)
        tone = 0.35 + 0.12 * noise(row, col, seed)
        n = quantised(smooth_noise(x, y, 16, seed + 3, size // 16), 16) * 0.08
        return (tone + n, tone + n + 0.01, tone + n + 0.04)

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_weave(size, a, b):
    def fn(x, y):
        cx, cy = x // 4, y // 4
        over = (cx + cy) % 2 == 0
        edge = (x % 4 == 0) if over else (y % 4 == 0)
        base = a if over else b
        return mix(base, (0, 0, 0), 0.15) if edge else base

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_tartan(size, base, bands):
    def band(v):
        for lo, hi, colour in bands:
            if lo <= v % 64 < hi:
                return colour
        return None

    def fn(x, y):
        bx, by = band(x), band(y)
        colour = base
        if bx and by:
            colour = mix(bx, by, 0.5)
        elif bx or by:
            colour = mix(base, bx or by, 0.6 if (x + y) % 2 == 0 else 0.45)
        return colour

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_noise(size, base, amount, cell, seed):
    def fn(x, y):
        n = quantised(smooth_noise(x, y, cell, seed, size // cell), 16) - 0.5
        m = quantised(noise(x, y, seed + 9), 4) - 0.5
        return tuple(min(1, max(0, c + n * amount + m * amount * 0.3)) for c in base)

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_solid(size, colour):
    return Canvas(size, size, colour)


def tex_hatch(size, background, stripe, period=16, width=5):
    def fn(x, y):
        return stripe if (x + y) % period < width else background

    c = Canvas(size, size)
    c.shade(fn)
    return c


def tex_grid(size, background, metre, half, quarter):
    """One metre of ground grid. The metre line is the widest and darkest
    (split over the tile's edges so that tiles join into one line), the
    half-metre line narrower and the quarter lines hairlines, so that the
    order survives the mipmaps of a plan seen from high up."""
    c = Canvas(size, size, background)
    for p in (size // 4, 3 * size // 4):
        c.rect(p, 0, p + 1, size, quarter)
        c.rect(0, p, size, p + 1, quarter)
    h = max(1, size // 128)
    p = size // 2 - h // 2
    c.rect(p, 0, p + h, size, half)
    c.rect(0, p, size, p + h, half)
    m = max(1, size // 128)
    for p0, p1 in ((0, m), (size - m, size)):
        c.rect(p0, 0, p1, size, metre)
        c.rect(0, p0, size, p1, metre)
    return c


# Texture catalogue: (id, file, category, en, builder). Category ids:
# 0 tiles, 1 wood, 2 wallpaper, 3 stone, 4 fabric, 5 miscellaneous, 6 colours.
TEXTURES = [
    (1001, "tile_white.png", 0, lambda: tex_tiles(256, 4, lambda i, j: (0.93, 0.93, 0.91), (0.62, 0.62, 0.6), 0.05, 11)),
    (1002, "tile_checker.png", 0, lambda: tex_tiles(
        256, 4, lambda i, j: (0.92, 0.92, 0.9) if (i + j) % 2 == 0 else (0.12, 0.12, 0.14), (0.45, 0.45, 0.45),
        0.06, 12)),
    (1003, "tile_terracotta.png", 0, lambda: tex_tiles(
        256, 4, lambda i, j: mix((0.72, 0.36, 0.22), (0.62, 0.3, 0.18), noise(i, j, 13)), (0.78, 0.74, 0.66),
        0.08, 14)),
    (1101, "parquet_lattes_09.png", 1, lambda: tex_planks(256, 32, (0.78, 0.58, 0.36), (0.55, 0.36, 0.18), 21)),
    (1102, "wood_oak.png", 1, lambda: tex_grain(256, (0.76, 0.6, 0.4), (0.56, 0.4, 0.24), 22)),
    (1103, "wood_dark.png", 1, lambda: tex_planks(256, 32, (0.38, 0.24, 0.14), (0.22, 0.13, 0.07), 23)),
    (1201, "wallpaper_stripes.png", 2, lambda: tex_stripes(256, (0.86, 0.82, 0.72), (0.74, 0.8, 0.74), 32)),
    (1202, "wallpaper_dots.png", 2, lambda: tex_dots(256, (0.78, 0.86, 0.92), (0.95, 0.95, 0.98), 32)),
    (1301, "stone_bricks.png", 3, lambda: tex_bricks(256, (0.66, 0.32, 0.24), (0.8, 0.78, 0.72), 31)),
    (1302, "stone_slate.png", 3, lambda: tex_slate(256, 32)),
    (1401, "fabric_tartan.png", 4, lambda: tex_tartan(128, (0.2, 0.32, 0.22), [
        (0, 10, (0.7, 0.12, 0.12)), (30, 34, (0.9, 0.85, 0.3)), (44, 54, (0.12, 0.16, 0.4))])),
    (1402, "fabric_weave.png", 4, lambda: tex_weave(128, (0.62, 0.66, 0.72), (0.5, 0.54, 0.6))),
    (1501, "misc_carpet.png", 5, lambda: tex_noise(128, (0.55, 0.42, 0.5), 0.2, 4, 51)),
    (1502, "misc_concrete.png", 5, lambda: tex_noise(128, (0.6, 0.6, 0.58), 0.18, 16, 52)),
    (1601, "color_67.jpg", 6, lambda: tex_solid(64, (0.93, 0.91, 0.87))),
    (1602, "color_blue.png", 6, lambda: tex_solid(64, (0.55, 0.7, 0.85))),
    (1603, "color_green.png", 6, lambda: tex_solid(64, (0.62, 0.78, 0.6))),
    (1604, "color_terracotta.png", 6, lambda: tex_solid(64, (0.8, 0.5, 0.38))),
]

# Textures the scene nodes name directly, outside the catalogue.
ENGINE_TEXTURES = [
    ("2D_TEX_wall_UN.png", lambda: tex_hatch(64, (0.55, 0.55, 0.55), (0.3, 0.3, 0.3))),
    ("2D_TEX_wall_SEL.png", lambda: tex_hatch(64, (0.96, 0.78, 0.6), (0.86, 0.45, 0.2))),
    ("2D_TEX_wall_INV.png", lambda: tex_hatch(64, (0.95, 0.62, 0.6), (0.8, 0.1, 0.1))),
    ("TEX_grid3d.png", lambda: tex_grid(256, (0.78, 0.8, 0.76), (0.5, 0.52, 0.48, 1.0), (0.64, 0.66, 0.62, 1.0),
                                        (0.73, 0.75, 0.71, 1.0))),
    ("TEX_grid2d.png", lambda: tex_grid(256, (1.0, 1.0, 1.0), (0.42, 0.56, 0.72, 1.0), (0.7, 0.78, 0.87, 1.0),
                                        (0.88, 0.92, 0.96, 1.0))),
]


def sky_side():
    top, horizon, ground, bottom = (0.42, 0.62, 0.88), (0.86, 0.91, 0.96), (0.74, 0.74, 0.7), (0.5, 0.5, 0.46)
    c = Canvas(128, 128)

    def fn(x, y):
        t = (y + 0.5) / 128
        if t < 0.5:
            return mix(top, horizon, (t / 0.5) ** 1.5)
        return mix(ground, bottom, (t - 0.5) / 0.5)

    c.shade(fn)
    return c


def sky_top():
    return Canvas(128, 128, (0.42, 0.62, 0.88))


# ---------------------------------------------------------------------------
# Models
# ---------------------------------------------------------------------------

# Material library: name -> (Kd, Ks, Ns, map_Kd or None).
MATERIALS = {
    "boolean": ((0.55, 0.75, 0.95), (0, 0, 0), 1, None),
    "fabric_grey": ((0.5, 0.52, 0.56), (0.02, 0.02, 0.02), 4, None),
    "fabric_blue": ((0.28, 0.38, 0.55), (0.02, 0.02, 0.02), 4, None),
    "fabric_cream": ((0.86, 0.82, 0.72), (0.02, 0.02, 0.02), 4, None),
    "cushion_white": ((0.93, 0.93, 0.9), (0.02, 0.02, 0.02), 4, None),
    "wood_oak": ((0.76, 0.6, 0.4), (0.1, 0.1, 0.1), 16, "wood_oak.png"),
    "wood_light": ((0.82, 0.68, 0.5), (0.08, 0.08, 0.08), 12, None),
    "wood_dark": ((0.36, 0.23, 0.14), (0.08, 0.08, 0.08), 12, None),
    "lacquer_white": ((0.92, 0.92, 0.9), (0.3, 0.3, 0.3), 40, None),
    "lacquer_grey": ((0.55, 0.57, 0.6), (0.3, 0.3, 0.3), 40, None),
    "metal": ((0.7, 0.72, 0.74), (0.6, 0.6, 0.6), 64, None),
    "metal_dark": ((0.22, 0.23, 0.25), (0.4, 0.4, 0.4), 48, None),
    "ceramic": ((0.96, 0.96, 0.97), (0.5, 0.5, 0.5), 80, None),
    "glass": ((0.72, 0.84, 0.9), (0.8, 0.8, 0.8), 96, None),
    "lampshade": ((0.96, 0.9, 0.74), (0.05, 0.05, 0.05), 4, None),
    "mattress": ((0.95, 0.95, 0.92), (0.02, 0.02, 0.02), 4, None),
    "duvet": ((0.58, 0.7, 0.78), (0.02, 0.02, 0.02), 4, None),
    "frame_white": ((0.95, 0.95, 0.93), (0.2, 0.2, 0.2), 24, None),
    "door_panel": ((0.88, 0.86, 0.8), (0.15, 0.15, 0.15), 20, None),
    "threshold": ((0.62, 0.6, 0.56), (0.1, 0.1, 0.1), 8, None),
    "terracotta": ((0.72, 0.38, 0.24), (0.05, 0.05, 0.05), 8, None),
    "foliage": ((0.3, 0.55, 0.26), (0.05, 0.05, 0.05), 8, None),
    "canvas_red": ((0.78, 0.2, 0.18), (0.05, 0.05, 0.05), 6, None),
    "plastic_white": ((0.94, 0.94, 0.92), (0.2, 0.2, 0.2), 30, None),
    "hob": ((0.1, 0.1, 0.11), (0.5, 0.5, 0.5), 60, None),
    "handle_blue": ((0.24, 0.69, 0.88), (0.3, 0.3, 0.3), 32, None),
    "handle_green": ((0.3, 0.78, 0.42), (0.3, 0.3, 0.3), 32, None),
    "handle_orange": ((0.95, 0.58, 0.2), (0.3, 0.3, 0.3), 32, None),
    "handle_white": ((0.96, 0.96, 0.96), (0.3, 0.3, 0.3), 32, None),
}


class Part:
    """A convex solid (list of outward faces) or, for the cut-out, one flat
    loop. Faces are lists of (x, y, z) points."""

    def __init__(self, material, faces, loop=False):
        self.material = material
        self.faces = faces
        self.loop = loop


def _newell(face):
    nx = ny = nz = 0.0
    for (x0, y0, z0), (x1, y1, z1) in zip(face, face[1:] + face[:1]):
        nx += (y0 - y1) * (z0 + z1)
        ny += (z0 - z1) * (x0 + x1)
        nz += (x0 - x1) * (y0 + y1)
    length = math.sqrt(nx * nx + ny * ny + nz * nz) or 1.0
    return (nx / length, ny / length, nz / length)


def solid(material, faces):
    """Orients every face of a convex solid outwards (counter-clockwise seen
    from outside)."""
    points = [p for f in faces for p in f]
    centre = tuple(sum(p[k] for p in points) / len(points) for k in range(3))
    oriented = []
    for face in faces:
        n = _newell(face)
        fc = tuple(sum(p[k] for p in face) / len(face) for k in range(3))
        if sum(n[k] * (fc[k] - centre[k]) for k in range(3)) < 0:
            face = face[::-1]
        oriented.append(face)
    return Part(material, oriented)


def box(material, x0, x1, y0, y1, z0, z1):
    p = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]

    def q(a, b, c, d):
        return [p[a], p[b], p[c], p[d]]

    return solid(material, [q(0, 1, 3, 2), q(4, 6, 7, 5), q(0, 4, 5, 1), q(2, 3, 7, 6), q(0, 2, 6, 4),
                            q(1, 5, 7, 3)])


def prism(material, outline, y0, y1):
    """Vertical prism over a convex outline of (x, z) points."""
    bottom = [(x, y0, z) for x, z in outline]
    top = [(x, y1, z) for x, z in outline]
    sides = [[bottom[i], bottom[(i + 1) % len(outline)], top[(i + 1) % len(outline)], top[i]]
             for i in range(len(outline))]
    return solid(material, [bottom, top] + sides)


def frustum(material, cx, cz, r0, r1, y0, y1, segments=16):
    ring0 = [(cx + r0 * math.cos(2 * math.pi * i / segments), y0, cz + r0 * math.sin(2 * math.pi * i / segments))
             for i in range(segments)]
    ring1 = [(cx + r1 * math.cos(2 * math.pi * i / segments), y1, cz + r1 * math.sin(2 * math.pi * i / segments))
             for i in range(segments)]
    sides = [[ring0[i], ring0[(i + 1) % segments], ring1[(i + 1) % segments], ring1[i]] for i in range(segments)]
    return solid(material, [ring0, ring1] + sides)


def cylinder(material, cx, cz, r, y0, y1, segments=16):
    return frustum(material, cx, cz, r, r, y0, y1, segments)


def cutout(x0, x1, y0, y1):
    """The volume an opening cuts out of its wall: one loop in the wall's
    plane, corners in loop order."""
    return Part("boolean", [[(x0, y0, 0.0), (x1, y0, 0.0), (x1, y1, 0.0), (x0, y1, 0.0)]], loop=True)


def legs(material, x0, x1, z0, z1, height, size=0.04):
    return [box(material, x, x + size, 0, height, z, z + size)
            for x in (x0, x1 - size) for z in (z0, z1 - size)]


# -- furniture (fronts face +z, centred on x and z, standing on y = 0) -----


def m_sofa():
    return ([box("wood_dark", -0.95, 0.95, 0.0, 0.1, -0.4, 0.4)] +
            [box("fabric_grey", -1.0, 1.0, 0.1, 0.42, -0.45, 0.45),
             box("fabric_grey", -1.0, 1.0, 0.42, 0.85, -0.45, -0.25),
             box("fabric_grey", -1.0, -0.84, 0.42, 0.64, -0.25, 0.45),
             box("fabric_grey", 0.84, 1.0, 0.42, 0.64, -0.25, 0.45),
             box("cushion_white", -0.83, -0.01, 0.42, 0.52, -0.24, 0.44),
             box("cushion_white", 0.01, 0.83, 0.42, 0.52, -0.24, 0.44)])


def m_armchair():
    return ([box("wood_dark", -0.38, 0.38, 0.0, 0.1, -0.36, 0.36),
             box("fabric_blue", -0.425, 0.425, 0.1, 0.42, -0.425, 0.425),
             box("fabric_blue", -0.425, 0.425, 0.42, 0.85, -0.425, -0.25),
             box("fabric_blue", -0.425, -0.3, 0.42, 0.64, -0.25, 0.425),
             box("fabric_blue", 0.3, 0.425, 0.42, 0.64, -0.25, 0.425),
             box("cushion_white", -0.29, 0.29, 0.42, 0.52, -0.24, 0.41)])


def m_coffee_table():
    return [box("wood_oak", -0.55, 0.55, 0.38, 0.42, -0.3, 0.3),
            box("wood_oak", -0.5, 0.5, 0.12, 0.14, -0.26, 0.26)] + legs("metal_dark", -0.52, 0.52, -0.28, 0.28, 0.38)


def m_tv_stand():
    return [box("lacquer_white", -0.8, 0.8, 0.08, 0.5, -0.225, 0.225),
            box("lacquer_grey", -0.78, -0.01, 0.1, 0.48, 0.225, 0.235),
            box("lacquer_grey", 0.01, 0.78, 0.1, 0.48, 0.225, 0.235)] + legs("metal_dark", -0.78, 0.78, -0.2, 0.2, 0.08)


def m_floor_lamp():
    return [cylinder("metal_dark", 0, 0, 0.18, 0.0, 0.03),
            cylinder("metal", 0, 0, 0.015, 0.03, 1.45, 8),
            frustum("lampshade", 0, 0, 0.2, 0.13, 1.45, 1.7)]


def m_bookcase():
    parts = [box("wood_oak", -0.4, -0.38, 0, 2.0, -0.175, 0.175),
             box("wood_oak", 0.38, 0.4, 0, 2.0, -0.175, 0.175),
             box("wood_oak", -0.38, 0.38, 0, 2.0, -0.175, -0.165)]
    for k in range(6):
        y = 0.02 + k * 0.392
        parts.append(box("wood_oak", -0.38, 0.38, y - 0.02, y, -0.165, 0.175))
    parts.append(box("lacquer_grey", -0.34, -0.1, 0.4, 0.68, -0.15, 0.1))
    parts.append(box("fabric_blue", 0.05, 0.3, 1.2, 1.42, -0.15, 0.12))
    return parts


def m_double_bed():
    return ([box("wood_light", -0.8, 0.8, 0.12, 0.32, -1.03, 1.05),
             box("wood_light", -0.8, 0.8, 0.0, 1.0, -1.05, -1.0),
             box("mattress", -0.78, 0.78, 0.32, 0.52, -1.0, 1.03),
             box("duvet", -0.79, 0.79, 0.52, 0.58, -0.45, 1.04),
             box("cushion_white", -0.7, -0.06, 0.52, 0.64, -0.95, -0.6),
             box("cushion_white", 0.06, 0.7, 0.52, 0.64, -0.95, -0.6)] +
            legs("wood_light", -0.8, 0.8, -1.0, 1.05, 0.12, 0.06))


def m_single_bed():
    return ([box("wood_light", -0.45, 0.45, 0.12, 0.3, -0.98, 1.0),
             box("wood_light", -0.45, 0.45, 0.0, 0.9, -1.0, -0.96),
             box("mattress", -0.43, 0.43, 0.3, 0.48, -0.96, 0.98),
             box("duvet", -0.44, 0.44, 0.48, 0.54, -0.45, 0.99),
             box("cushion_white", -0.35, 0.35, 0.48, 0.6, -0.92, -0.6)] +
            legs("wood_light", -0.45, 0.45, -0.96, 1.0, 0.12, 0.06))


def m_wardrobe():
    return [box("wood_oak", -0.6, 0.6, 0.0, 2.1, -0.3, 0.27),
            box("lacquer_white", -0.59, -0.005, 0.05, 2.05, 0.27, 0.29),
            box("lacquer_white", 0.005, 0.59, 0.05, 2.05, 0.27, 0.29),
            box("metal", -0.07, -0.05, 0.9, 1.25, 0.29, 0.3),
            box("metal", 0.05, 0.07, 0.9, 1.25, 0.29, 0.3)]


def m_bedside_table():
    return [box("wood_light", -0.225, 0.225, 0.1, 0.5, -0.2, 0.19),
            box("lacquer_white", -0.215, 0.215, 0.3, 0.48, 0.19, 0.2),
            box("lacquer_white", -0.215, 0.215, 0.12, 0.29, 0.19, 0.2)] + legs("wood_light", -0.22, 0.22, -0.19, 0.19,
                                                                               0.1, 0.03)


def m_wall_shelf():
    return [box("wood_oak", -0.45, 0.45, 0.0, 0.03, -0.125, 0.125),
            box("wood_oak", -0.45, 0.45, 0.22, 0.25, -0.125, 0.125),
            box("wood_oak", -0.45, -0.42, 0.03, 0.22, -0.125, 0.125),
            box("wood_oak", 0.42, 0.45, 0.03, 0.22, -0.125, 0.125)]


def m_desk():
    return [box("wood_oak", -0.6, 0.6, 0.72, 0.75, -0.3, 0.3),
            box("lacquer_white", 0.2, 0.58, 0.3, 0.72, -0.28, 0.28)] + legs("metal_dark", -0.6, 0.6, -0.3, 0.3, 0.72)


def m_bathtub():
    return [box("ceramic", -0.85, 0.85, 0.0, 0.5, -0.375, 0.375),
            box("ceramic", -0.85, 0.85, 0.5, 0.58, -0.375, -0.3),
            box("ceramic", -0.85, 0.85, 0.5, 0.58, 0.3, 0.375),
            box("ceramic", -0.85, -0.77, 0.5, 0.58, -0.3, 0.3),
            box("ceramic", 0.77, 0.85, 0.5, 0.58, -0.3, 0.3),
            box("glass", -0.77, 0.77, 0.5, 0.52, -0.3, 0.3),
            box("metal", 0.7, 0.76, 0.58, 0.66, -0.03, 0.03)]


def m_washbasin():
    return [box("lacquer_white", -0.3, 0.3, 0.0, 0.75, -0.225, 0.2),
            box("ceramic", -0.3, 0.3, 0.75, 0.85, -0.225, 0.225),
            box("metal", -0.02, 0.02, 0.85, 0.95, -0.2, -0.16),
            box("metal", -0.02, 0.02, 0.91, 0.95, -0.16, -0.08)]


def m_toilet():
    return [box("ceramic", -0.19, 0.19, 0.4, 0.78, -0.34, -0.16),
            box("ceramic", -0.12, 0.12, 0.0, 0.4, -0.3, -0.1),
            frustum("ceramic", 0, 0.0, 0.14, 0.19, 0.0, 0.4),
            cylinder("plastic_white", 0, 0.0, 0.19, 0.4, 0.43),
            box("metal", -0.03, 0.03, 0.78, 0.79, -0.28, -0.22)]


def m_shower():
    return [box("ceramic", -0.45, 0.45, 0.0, 0.06, -0.45, 0.45),
            box("glass", -0.45, 0.45, 0.06, 2.0, 0.43, 0.45),
            box("glass", 0.43, 0.45, 0.06, 2.0, -0.45, 0.43),
            box("metal", -0.03, 0.03, 0.06, 1.95, -0.45, -0.43),
            cylinder("metal", 0, -0.3, 0.1, 1.9, 1.92)]


def m_bathroom_cabinet():
    return [box("lacquer_white", -0.3, 0.3, 0.0, 0.7, -0.075, 0.065),
            box("glass", -0.29, 0.29, 0.02, 0.68, 0.065, 0.075)]


def m_dining_table():
    return [box("wood_oak", -0.8, 0.8, 0.72, 0.75, -0.45, 0.45)] + legs("wood_oak", -0.75, 0.75, -0.4, 0.4, 0.72, 0.06)


def m_chair():
    return ([box("wood_light", -0.225, 0.225, 0.43, 0.46, -0.22, 0.25),
             box("wood_light", -0.225, 0.225, 0.62, 0.9, -0.25, -0.22)] +
            legs("wood_light", -0.225, 0.225, -0.25, 0.25, 0.43, 0.035) +
            [box("wood_light", -0.225, -0.19, 0.46, 0.62, -0.25, -0.22),
             box("wood_light", 0.19, 0.225, 0.46, 0.62, -0.25, -0.22)])


def m_refrigerator():
    return [box("lacquer_white", -0.3, 0.3, 0.0, 1.8, -0.325, 0.3),
            box("lacquer_white", -0.295, 0.295, 1.12, 1.79, 0.3, 0.31),
            box("lacquer_white", -0.295, 0.295, 0.01, 1.1, 0.3, 0.31),
            box("metal", 0.22, 0.24, 1.2, 1.5, 0.31, 0.325),
            box("metal", 0.22, 0.24, 0.75, 1.05, 0.31, 0.325)]


def m_cooker():
    parts = [box("lacquer_white", -0.3, 0.3, 0.0, 0.88, -0.3, 0.28),
             box("hob", -0.29, 0.29, 0.88, 0.9, -0.29, 0.27),
             box("glass", -0.24, 0.24, 0.25, 0.65, 0.28, 0.29),
             box("metal", -0.2, 0.2, 0.72, 0.74, 0.28, 0.3)]
    for x in (-0.14, 0.14):
        for z in (-0.14, 0.12):
            parts.append(cylinder("metal_dark", x, z, 0.08, 0.9, 0.91))
    return parts


def m_kitchen_unit():
    return [box("lacquer_white", -0.4, 0.4, 0.1, 0.86, -0.3, 0.27),
            box("lacquer_grey", -0.4, 0.4, 0.0, 0.1, -0.28, 0.24),
            box("wood_oak", -0.4, 0.4, 0.86, 0.9, -0.3, 0.3),
            box("lacquer_white", -0.395, 0.395, 0.12, 0.84, 0.27, 0.285),
            box("metal", -0.15, 0.15, 0.78, 0.8, 0.285, 0.3)]


def m_wall_cupboard():
    return [box("lacquer_white", -0.4, 0.4, 0.0, 0.7, -0.175, 0.16),
            box("lacquer_grey", -0.395, -0.003, 0.005, 0.695, 0.16, 0.175),
            box("lacquer_grey", 0.003, 0.395, 0.005, 0.695, 0.16, 0.175)]


def m_garden_table():
    return [cylinder("plastic_white", 0, 0, 0.45, 0.68, 0.72, 24),
            cylinder("plastic_white", 0, 0, 0.04, 0.05, 0.68, 8),
            cylinder("plastic_white", 0, 0, 0.3, 0.0, 0.05, 16)]


def m_sun_lounger():
    return ([box("plastic_white", -0.325, 0.325, 0.25, 0.32, -0.35, 0.95),
             box("plastic_white", -0.325, 0.325, 0.32, 0.45, -0.6, -0.35),
             box("plastic_white", -0.325, 0.325, 0.45, 0.6, -0.85, -0.6),
             box("fabric_cream", -0.3, 0.3, 0.32, 0.36, -0.33, 0.93)] +
            legs("metal", -0.325, 0.325, -0.6, 0.95, 0.25, 0.04))


def m_parasol():
    return [box("metal_dark", -0.25, 0.25, 0.0, 0.08, -0.25, 0.25),
            cylinder("metal", 0, 0, 0.025, 0.08, 2.1, 8),
            frustum("canvas_red", 0, 0, 1.0, 0.05, 1.9, 2.3, 16)]


def m_planter():
    return [box("terracotta", -0.4, 0.4, 0.0, 0.35, -0.15, 0.15),
            box("foliage", -0.36, 0.36, 0.35, 0.7, -0.12, 0.12),
            box("foliage", -0.2, 0.25, 0.5, 0.8, -0.14, 0.14)]


# -- doors and windows (centred on x, in the wall plane z = 0, from y = 0) --

FRAME = 0.05
DEPTH = 0.05  # half the frame's depth


def door_frame(width, height):
    w = width / 2
    return [box("frame_white", -w, -w + FRAME, 0, height, -DEPTH, DEPTH),
            box("frame_white", w - FRAME, w, 0, height, -DEPTH, DEPTH),
            box("frame_white", -w + FRAME, w - FRAME, height - FRAME, height, -DEPTH, DEPTH)]


def door_leaf(x0, x1, height, handle_x):
    return [box("door_panel", x0, x1, 0.01, height - FRAME - 0.005, -0.02, 0.02),
            box("metal", handle_x - 0.06, handle_x + 0.06, 1.0, 1.025, 0.02, 0.045),
            box("metal", handle_x - 0.06, handle_x + 0.06, 1.0, 1.025, -0.045, -0.02)]


def m_door():
    w, h = 0.9, 2.1
    inner = w / 2 - FRAME - 0.005
    return door_frame(w, h) + door_leaf(-inner, inner, h, inner - 0.08) + [cutout(-w / 2, w / 2, 0, h)]


def m_double_door():
    w, h = 1.4, 2.1
    inner = w / 2 - FRAME - 0.005
    return (door_frame(w, h) + door_leaf(-inner, -0.003, h, -0.09) + door_leaf(0.003, inner, h, 0.09) +
            [cutout(-w / 2, w / 2, 0, h)])


def m_passage():
    w, h = 0.9, 2.1
    return [box("threshold", -w / 2, w / 2, 0.0, 0.01, -0.1, 0.1), cutout(-w / 2, w / 2, 0, h)]


def glazed(x0, x1, y0, y1, bar=0.04):
    return [box("frame_white", x0, x1, y0, y0 + bar, -0.03, 0.03),
            box("frame_white", x0, x1, y1 - bar, y1, -0.03, 0.03),
            box("frame_white", x0, x0 + bar, y0 + bar, y1 - bar, -0.03, 0.03),
            box("frame_white", x1 - bar, x1, y0 + bar, y1 - bar, -0.03, 0.03),
            box("glass", x0 + bar, x1 - bar, y0 + bar, y1 - bar, -0.005, 0.005)]


def window_frame(width, height):
    w = width / 2
    return door_frame(width, height) + [box("frame_white", -w + FRAME, w - FRAME, 0, FRAME, -DEPTH, DEPTH)]


def m_window():
    w, h = 1.0, 1.2
    inner = w / 2 - FRAME
    return (window_frame(w, h) + glazed(-inner, 0, FRAME, h - FRAME) + glazed(0, inner, FRAME, h - FRAME) +
            [cutout(-w / 2, w / 2, 0, h)])


def m_small_window():
    w, h = 0.6, 0.6
    inner = w / 2 - FRAME
    return window_frame(w, h) + glazed(-inner, inner, FRAME, h - FRAME) + [cutout(-w / 2, w / 2, 0, h)]


def m_french_window():
    w, h = 1.4, 2.15
    inner = w / 2 - FRAME
    return (door_frame(w, h) + glazed(-inner, -0.002, 0.01, h - FRAME, 0.06) + glazed(0.002, inner, 0.01, h - FRAME, 0.06) +
            [cutout(-w / 2, w / 2, 0, h)])


# -- handle models ---------------------------------------------------------
# Arrows lie flat and point along -z; the scene turns them into place.


def arrow(material, half_width, tail, head_start, tip, head_half, thickness):
    t = thickness / 2
    return [box(material, -half_width, half_width, -t, t, head_start, tail),
            prism(material, [(-head_half, head_start), (0.0, tip), (head_half, head_start)], -t, t)]


def m_dummy_arrow_2():
    return arrow("handle_blue", 0.025, 0.1, -0.02, -0.14, 0.07, 0.05)


def m_dummy_arrow():
    return arrow("handle_green", 0.03, 0.12, -0.04, -0.16, 0.08, 0.06)


def m_dummy_arrow_rotate_small():
    parts = []
    r0, r1, t = 0.13, 0.17, 0.02
    a0, a1, steps = 135.0, 225.0, 9

    def at(r, a):
        return (r * math.cos(math.radians(a)), r * math.sin(math.radians(a)))

    for i in range(steps):
        s, e = a0 + (a1 - a0) * i / steps, a0 + (a1 - a0) * (i + 1) / steps
        parts.append(prism("handle_orange", [at(r0, s), at(r1, s), at(r1, e), at(r0, e)], -t, t))
    rm = (r0 + r1) / 2
    for angle, sign in ((a1, 1), (a0, -1)):
        c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        tangent = (-s * sign, c * sign)
        base_in, base_out = at(rm - 0.045, angle), at(rm + 0.045, angle)
        tip = (rm * c + tangent[0] * 0.06, rm * s + tangent[1] * 0.06)
        parts.append(prism("handle_orange", [base_in, base_out, tip], -t, t))
    return parts


def m_dummy_move():
    t = 0.02
    parts = [box("handle_blue", -0.2, 0.2, -t, t, -0.04, 0.04),
             box("handle_blue", -0.04, 0.04, -t, t, -0.2, -0.04),
             box("handle_blue", -0.04, 0.04, -t, t, 0.04, 0.2)]
    for dx, dz in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        if dx:
            pts = [(0.2 * dx, -0.09), (0.3 * dx, 0.0), (0.2 * dx, 0.09)]
        else:
            pts = [(-0.09, 0.2 * dz), (0.0, 0.3 * dz), (0.09, 0.2 * dz)]
        parts.append(prism("handle_blue", pts, -t, t))
    return parts


def m_dummy_move_x():
    t = 0.02
    return [box("handle_orange", -0.2, 0.2, -t, t, -0.04, 0.04),
            prism("handle_orange", [(0.2, -0.09), (0.3, 0.0), (0.2, 0.09)], -t, t),
            prism("handle_orange", [(-0.2, -0.09), (-0.3, 0.0), (-0.2, 0.09)], -t, t)]


HANDLES = [
    ("DUMMY_arrow_2", m_dummy_arrow_2),
    ("DUMMY_arrow", m_dummy_arrow),
    ("DUMMY_arrow_rotate_small", m_dummy_arrow_rotate_small),
    ("DUMMY_move", m_dummy_move),
    ("DUMMY_move_X", m_dummy_move_x),
]

# Object categories: 0 living room, 1 bedroom, 2 bathroom, 3 kitchen, 4 doors,
# 5 windows, 6 outdoor. Furniture heights from the ground are centimetres,
# openings' metres (the reader converts the former).
OBJECTS = [
    # id, file stem, category, English, French, model, height, pick by box, invisible, leaves
    dict(id=101, stem="sofa", cat=0, en="Sofa", fr="Canapé", model=m_sofa),
    dict(id=102, stem="armchair", cat=0, en="Armchair", fr="Fauteuil", model=m_armchair),
    dict(id=103, stem="coffee_table", cat=0, en="Coffee table", fr="Table basse", model=m_coffee_table),
    dict(id=104, stem="tv_stand", cat=0, en="TV stand", fr="Meuble TV", model=m_tv_stand),
    dict(id=105, stem="floor_lamp", cat=0, en="Floor lamp", fr="Lampadaire", model=m_floor_lamp, pick_box=True),
    dict(id=106, stem="bookcase", cat=0, en="Bookcase", fr="Bibliothèque", model=m_bookcase),
    dict(id=201, stem="double_bed", cat=1, en="Double bed", fr="Lit double", model=m_double_bed),
    dict(id=202, stem="single_bed", cat=1, en="Single bed", fr="Lit simple", model=m_single_bed),
    dict(id=203, stem="wardrobe", cat=1, en="Wardrobe", fr="Armoire", model=m_wardrobe),
    dict(id=204, stem="bedside_table", cat=1, en="Bedside table", fr="Table de chevet", model=m_bedside_table),
    dict(id=205, stem="wall_shelf", cat=1, en="Wall shelf", fr="Étagère murale", model=m_wall_shelf, height=150),
    dict(id=206, stem="desk", cat=1, en="Desk", fr="Bureau", model=m_desk),
    dict(id=301, stem="bathtub", cat=2, en="Bathtub", fr="Baignoire", model=m_bathtub),
    dict(id=302, stem="washbasin", cat=2, en="Washbasin", fr="Lavabo", model=m_washbasin),
    dict(id=303, stem="toilet", cat=2, en="Toilet", fr="Toilettes", model=m_toilet),
    dict(id=304, stem="shower", cat=2, en="Shower", fr="Douche", model=m_shower),
    dict(id=305, stem="bathroom_cabinet", cat=2, en="Bathroom cabinet", fr="Armoire de toilette",
         model=m_bathroom_cabinet, height=120),
    dict(id=401, stem="dining_table", cat=3, en="Dining table", fr="Table à manger", model=m_dining_table),
    dict(id=402, stem="chair", cat=3, en="Chair", fr="Chaise", model=m_chair),
    dict(id=403, stem="refrigerator", cat=3, en="Refrigerator", fr="Réfrigérateur", model=m_refrigerator),
    dict(id=404, stem="cooker", cat=3, en="Cooker", fr="Cuisinière", model=m_cooker),
    dict(id=405, stem="kitchen_unit", cat=3, en="Kitchen unit", fr="Meuble bas", model=m_kitchen_unit),
    dict(id=406, stem="wall_cupboard", cat=3, en="Wall cupboard", fr="Meuble haut", model=m_wall_cupboard,
         height=140),
    dict(id=501, stem="door", cat=4, en="Door", fr="Porte", model=m_door, opening=True,
         leaves=[(0.0, 1.0, 0)]),
    dict(id=502, stem="double_door", cat=4, en="Double door", fr="Porte double", model=m_double_door, opening=True,
         leaves=[(0.0, 0.5, 0), (1.0, -0.5, 0)]),
    dict(id=503, stem="passage", cat=4, en="Passage", fr="Passage", model=m_passage, opening=True, invisible=True,
         pick_box=True),
    dict(id=601, stem="window", cat=5, en="Window", fr="Fenêtre", model=m_window, opening=True, height=0.9),
    dict(id=602, stem="small_window", cat=5, en="Small window", fr="Petite fenêtre", model=m_small_window,
         opening=True, height=1.4),
    dict(id=603, stem="french_window", cat=5, en="French window", fr="Porte-fenêtre", model=m_french_window,
         opening=True, leaves=[(0.0, 0.5, 0), (1.0, -0.5, 0)]),
    dict(id=701, stem="garden_table", cat=6, en="Garden table", fr="Table de jardin", model=m_garden_table),
    dict(id=702, stem="sun_lounger", cat=6, en="Sun lounger", fr="Chaise longue", model=m_sun_lounger),
    dict(id=703, stem="parasol", cat=6, en="Parasol", fr="Parasol", model=m_parasol),
    dict(id=704, stem="planter", cat=6, en="Planter", fr="Jardinière", model=m_planter),
]


def fmt(value):
    text = "%.4f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def _uv(p, n):
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    if ay >= ax and ay >= az:
        return (p[0], p[2])
    if ax >= az:
        return (p[2], p[1])
    return (p[0], p[1])


def obj_text(stem, parts):
    """OBJ text and the model's box. Positions are shared between faces,
    except the cut-out loop's, which come last and in loop order so that
    its group's index range holds exactly the loop."""
    positions, normals, uvs = [], [], []
    pos_index, nrm_index, uv_index = {}, {}, {}
    groups = {}

    def index(table, lookup, key, fresh=False):
        key = tuple(round(v, 6) + 0.0 for v in key)
        if fresh or key not in lookup:
            table.append(key)
            lookup[key] = len(table)
            return len(table)
        return lookup[key]

    for part in sorted(parts, key=lambda p: p.loop):
        faces = groups.setdefault(part.material, [])
        for face in part.faces:
            n = _newell(face)
            corners = [(index(positions, pos_index, p, fresh=part.loop), index(uvs, uv_index, _uv(p, n)),
                        index(normals, nrm_index, n)) for p in face]
            for i in range(1, len(corners) - 1):
                faces.append((corners[0], corners[i], corners[i + 1]))

    lines = ["# tessary model %s" % stem, "mtllib %s.mtl" % stem]
    lines += ["v %s %s %s" % tuple(fmt(c) for c in p) for p in positions]
    lines += ["vt %s %s" % tuple(fmt(c) for c in t) for t in uvs]
    lines += ["vn %s %s %s" % tuple(fmt(c) for c in n) for n in normals]
    for material, faces in groups.items():
        lines += ["g %s" % material, "usemtl %s" % material]
        lines += ["f " + " ".join("%d/%d/%d" % c for c in tri) for tri in faces]
    low = tuple(min(p[k] for p in positions) for k in range(3))
    high = tuple(max(p[k] for p in positions) for k in range(3))
    return "\n".join(lines) + "\n", (low, high), list(groups)


def mtl_text(stem, materials):
    lines = ["# tessary materials %s" % stem]
    for name in materials:
        kd, ks, ns, texture = MATERIALS[name]
        lines += ["newmtl %s" % name, "Ns %s" % fmt(ns), "Ni 1", "d 1", "Tr 0", "Tf 1 1 1", "illum 2", "Ka 0 0 0",
                  "Kd %s %s %s" % tuple(fmt(c) for c in kd), "Ks %s %s %s" % tuple(fmt(c) for c in ks), "Ke 0 0 0"]
        if texture:
            lines.append("map_Kd %s" % texture)
    return "\n".join(lines) + "\n"


def size_text(bounds):
    low, high = bounds
    return "x".join(str(int(math.floor((high[k] - low[k]) * 100 + 0.5))) for k in range(3))


def _depth_plane(points):
    """(a, b, c) with depth = a x + b y + c through projected points."""
    p0 = points[0]
    for i in range(1, len(points) - 1):
        p1, p2 = points[i], points[i + 1]
        ux, uy, uz = p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]
        vx, vy, vz = p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]
        nx, ny, nz = uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx
        if abs(nz) > 1e-9:
            return (-nx / nz, -ny / nz, p0[2] + (nx * p0[0] + ny * p0[1]) / nz)
    return (0.0, 0.0, max(p[2] for p in points))


def render_preview(parts, size=128, show_cutout=False):
    """A small three-quarter view from the front right, lit from above."""
    yaw, pitch = math.radians(-35), math.radians(28)
    cy, sy, cp, sp = math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch)

    def view(p):
        x = p[0] * cy + p[2] * sy
        z = -p[0] * sy + p[2] * cy
        return (x, p[1] * cp - z * sp, p[1] * sp + z * cp)

    light = (0.35, 0.85, 0.45)
    items = []
    for part in parts:
        if part.loop and not show_cutout:
            continue
        colour = MATERIALS[part.material][0]
        for face in part.faces:
            n = _newell(face)
            vn = view(n)
            if part.loop and vn[2] < 0:
                face, n, vn = face[::-1], tuple(-c for c in n), tuple(-c for c in vn)
            if vn[2] <= 1e-6:
                continue
            projected = [view(p) for p in face]
            depth = sum(p[2] for p in projected) / len(projected)
            lit = 0.5 + 0.5 * max(0.0, sum(n[k] * light[k] for k in range(3)))
            alpha = 0.45 if part.loop else 1.0
            items.append((depth, projected, tuple(min(1.0, c * lit) for c in colour) + (alpha,)))
    xs = [p[0] for _, pts, _ in items for p in pts]
    ys = [p[1] for _, pts, _ in items for p in pts]
    span = max(max(xs) - min(xs), max(ys) - min(ys)) or 1.0
    scale = size * 0.86 / span
    ox = size / 2 - (max(xs) + min(xs)) / 2 * scale
    oy = size / 2 + (max(ys) + min(ys)) / 2 * scale
    canvas = Canvas(size, size)
    buffer = [-1e9] * (size * size)
    for _, pts, colour in sorted(items, key=lambda item: item[0]):
        screen = [(ox + p[0] * scale, oy - p[1] * scale, p[2]) for p in pts]
        canvas.polygon([(p[0], p[1]) for p in screen], colour, depth=(_depth_plane(screen), buffer))
    return canvas


# ---------------------------------------------------------------------------
# Interface images
# ---------------------------------------------------------------------------

BLUE = (0.24, 0.55, 0.82, 1.0)
DARK = (0.2, 0.22, 0.26, 1.0)
LIGHT = (0.96, 0.96, 0.95, 1.0)
PAPER = (0.93, 0.89, 0.8, 1.0)
BUTTON_LIGHT = (0.98, 0.97, 0.95, 1.0)
BUTTON_EDGE = (0.55, 0.57, 0.6, 1.0)
BUTTON_DARK = (0.08, 0.2, 0.32, 1.0)
WHITE = (1.0, 1.0, 1.0, 1.0)


def ui_panel(w, h, fill, border=None, radius=4, inset=0.5):
    def paint():
        c = Canvas(w, h)
        if border:
            c.rounded_rect(inset, inset, w - inset, h - inset, radius, border)
            c.rounded_rect(inset + 1.5, inset + 1.5, w - inset - 1.5, h - inset - 1.5, max(0, radius - 1.5), fill)
        else:
            c.rounded_rect(inset, inset, w - inset, h - inset, radius, fill)
        return c
    return paint


def ui_frame(w, h, colour, thickness):
    def paint():
        c = Canvas(w, h)
        c.rect(0, 0, w, thickness, colour)
        c.rect(0, h - thickness, w, h, colour)
        c.rect(0, thickness, thickness, h - thickness, colour)
        c.rect(w - thickness, thickness, w, h - thickness, colour)
        return c
    return paint


def ui_gradient(w, h, top, bottom):
    def paint():
        c = Canvas(w, h)
        c.shade(lambda x, y: mix(top, bottom, (y + 0.5) / h))
        return c
    return paint


def ui_row(w, h, top, bottom, edge):
    """A light row of a floating panel: a soft vertical gradient with a
    one-pixel edge, so that dark text with a white shadow reads on it."""
    def paint():
        c = Canvas(w, h)
        c.shade(lambda x, y: edge if x in (0, w - 1) or y in (0, h - 1) else mix(top, bottom, (y + 0.5) / h))
        return c
    return paint


def ui_circle(size, fill, rim=None):
    def paint():
        c = Canvas(size, size)
        if rim:
            c.ellipse(size / 2, size / 2, size / 2 - 0.5, size / 2 - 0.5, rim)
        c.ellipse(size / 2, size / 2, size / 2 - 2.5, size / 2 - 2.5, fill)
        return c
    return paint


def star(cx, cy, r_out, r_in, points=5):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(-90 + 180 * i / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def icon(glyph):
    """64 x 64 context-bar icon: white pictogram on a dark rounded square."""
    def paint():
        c = Canvas(64, 64)
        c.rounded_rect(2, 2, 62, 62, 10, DARK)
        glyph(c)
        return c
    return paint


def g_delete(c):
    c.line(20, 20, 44, 44, 6, WHITE)
    c.line(44, 20, 20, 44, 6, WHITE)


def g_edit(c):
    c.line(20, 44, 44, 20, 7, WHITE)
    c.polygon([(16, 48), (18, 40), (24, 46)], WHITE)


def g_edit_wall(c):
    c.rect(14, 28, 50, 36, WHITE)
    c.ellipse(14, 32, 5, 5, BLUE)
    c.ellipse(50, 32, 5, 5, BLUE)


def g_favorite(c):
    c.polygon(star(32, 33, 20, 8), (1.0, 0.8, 0.2, 1.0))


def g_hide(c):
    c.ellipse(32, 32, 20, 11, WHITE)
    c.ellipse(32, 32, 7, 7, DARK)
    c.line(16, 48, 48, 16, 4, (0.9, 0.3, 0.3, 1.0))


def g_mirror(c):
    c.polygon([(29, 18), (29, 46), (14, 46)], WHITE)
    c.polygon([(35, 18), (35, 46), (50, 46)], (0.7, 0.75, 0.8, 1.0))


def g_move(c):
    c.rect(29, 14, 35, 50, WHITE)
    c.rect(14, 29, 50, 35, WHITE)
    for pts in ([(32, 8), (25, 17), (39, 17)], [(32, 56), (25, 47), (39, 47)], [(8, 32), (17, 25), (17, 39)],
                [(56, 32), (47, 25), (47, 39)]):
        c.polygon(pts, WHITE)


def g_orientation(c):
    c.ring(32, 32, 18, 12, WHITE, 200, 500)
    c.polygon([(44, 14), (52, 26), (38, 26)], WHITE)


def g_reset(c):
    c.ring(32, 32, 18, 12, WHITE, -30, 240)
    c.polygon([(12, 22), (26, 22), (18, 34)], WHITE)


def g_split(c):
    c.rect(12, 29, 28, 35, WHITE)
    c.rect(36, 29, 52, 35, WHITE)
    c.rect(31, 16, 33, 48, (0.9, 0.3, 0.3, 1.0))


def g_text(c):
    c.rect(18, 16, 46, 22, WHITE)
    c.rect(29, 22, 35, 48, WHITE)


# The paint icon points at its top left corner: that corner is where the
# texture lands, so the tip must be drawn there. The swatch showing the
# texture sits down and right, over the finger.
PAINT_SWATCH = (24, 26, 61, 58)
PAINT_SWATCH_INSIDE = (27, 29, 58, 55)


def paint_icon_shape(c, colour):
    c.rounded_rect(*PAINT_SWATCH, 5, colour)
    c.line(8, 8, 30, 32, 7, colour)
    c.polygon([(0, 0), (18, 5), (5, 18)], colour)


def ui_paint_mask():
    c = Canvas(64, 64)
    c.rounded_rect(*PAINT_SWATCH_INSIDE, 3, WHITE)
    return c


def ui_paint_icon_outline():
    # The icon is a frame: its inside is left clear for the texture to show.
    c = Canvas(64, 64)
    paint_icon_shape(c, DARK)
    inner = Canvas(64, 64)
    inner.rounded_rect(*PAINT_SWATCH_INSIDE, 3, WHITE)
    for i, p in enumerate(inner.px):
        c.px[i][3] *= 1 - p[3]
    return c


def stroke_letters(c, text, cx, colour, width=2.4):
    """Lower-case letters drawn as strokes, centred on cx, on the baseline
    y = 21 with the x-height at y = 12 (only the letters the images use)."""
    advance = {"m": 16.0, "f": 7.0, "t": 7.0}
    x = cx - sum(advance[ch] for ch in text) / 2
    half = width / 2
    for ch in text:
        if ch == "m":
            left = x + 1.5
            c.line(left, 12.5, left, 21, width, colour)
            for k in range(2):
                centre = left + 3.25 + 6.5 * k
                c.ring(centre, 15.75, 3.25 + half, 3.25 - half, colour, 180, 360, 16)
                c.line(centre + 3.25, 15.75, centre + 3.25, 21, width, colour)
        elif ch == "f":
            stem = x + 2.5
            c.line(stem, 11.5, stem, 21, width, colour)
            c.ring(stem + 3, 11.5, 3 + half, 3 - half, colour, 180, 300, 12)
            c.line(stem - 2.5, 14, stem + 3, 14, width * 0.8, colour)
        elif ch == "t":
            stem = x + 2.5
            c.line(stem, 9.5, stem, 18.5, width, colour)
            c.ring(stem + 2.5, 18.5, 2.5 + half, 2.5 - half, colour, 90, 180, 8)
            c.line(stem - 2.5, 13.5, stem + 3.5, 13.5, width * 0.8, colour)
        x += advance[ch]


def ui_switch_track(label_left, label_right, letters=None):
    """A switch track wider than the switch: the switch shows its left part
    when on and its right part when off, the thumb over the far end."""
    def paint():
        c = Canvas(128, 32)
        c.rounded_rect(0.5, 0.5, 63.5, 31.5, 15, BLUE)
        c.rounded_rect(64.5, 0.5, 127.5, 31.5, 15, (0.75, 0.76, 0.78, 1.0))
        c.rect(50, 0.5, 78, 31.5, mix(BLUE, (0.75, 0.76, 0.78, 1.0), 0.5))
        for x0, colour in ((label_left, WHITE), (label_right, DARK)):
            if x0 is not None:
                c.rect(x0, 13, x0 + 16, 19, colour)
        if letters:
            stroke_letters(c, letters[0], 22, WHITE)
            stroke_letters(c, letters[1], 106, DARK)
        return c
    return paint


def ui_joystick(size, outer, inner):
    def paint():
        c = Canvas(size, size)
        c.ellipse(size / 2, size / 2, size / 2 - 1, size / 2 - 1, outer)
        if inner:
            c.ellipse(size / 2, size / 2, size / 2 - 8, size / 2 - 8, inner)
        return c
    return paint


def ui_controller(kind):
    def paint():
        c = Canvas(208, 86)
        c.rounded_rect(0.5, 0.5, 207.5, 85.5, 10, (0.85, 0.86, 0.88, 1.0))
        if kind == "PAD":
            c.rounded_rect(70, 13, 138, 73, 8, DARK)
        elif kind == "JOY":
            c.ellipse(104, 43, 30, 30, DARK)
            c.ellipse(104, 43, 12, 12, BLUE)
        else:
            c.ellipse(104, 43, 30, 30, (0.6, 0.6, 0.62, 1.0))
            c.line(82, 65, 126, 21, 6, (0.85, 0.86, 0.88, 1.0))
        return c
    return paint


def ui_help(width, height, number):
    def paint():
        c = Canvas(width, height, PAPER)
        c.rounded_rect(20, 40, width - 20, height - 60, 12, LIGHT)
        for k in range(number):
            c.ellipse(width / 2 - (number - 1) * 14 + k * 28, height - 30, 9, 9, BLUE)
        c.rect(40, 70, width - 40, 74, DARK)
        c.rect(40, 70, 44, height - 90, DARK)
        c.rect(width - 44, 70, width - 40, height - 90, DARK)
        c.rect(40, height - 94, width - 40, height - 90, DARK)
        return c
    return paint


def ui_bubble():
    # Shown with caps top 14, left 24, right 14 and none at the bottom: the
    # tail stays in the fixed top-left corner, pointing up at the captions,
    # and what is stretched (the middle and the bottom rows) is plain, so
    # the bottom edge is square and fully covered.
    c = Canvas(64, 48)
    radius, top, pts = 7.0, 6.0, []
    for cx, a0 in ((63.5 - radius, -90), (0.5 + radius, 180)):
        for i in range(9):
            t = math.radians(a0 + 90 * i / 8)
            pts.append((cx + radius * math.cos(t), top + radius + radius * math.sin(t)))
    pts[9:9] = [(0.5, 48), (63.5, 48)][::-1]
    c.polygon(pts, WHITE)
    c.polygon([(10, top + 0.5), (16, 0.5), (22, top + 0.5)], WHITE)
    return c


def ui_thumbnail_background(selected):
    def paint():
        c = Canvas(200, 160)
        c.rounded_rect(0.5, 0.5, 199.5, 159.5, 8, BLUE if selected else (0.8, 0.8, 0.78, 1.0))
        c.rounded_rect(6, 6, 194, 154, 5, LIGHT)
        # The cell shows the plan's thumbnail under this frame, in its
        # (7, 5) 171 x 125 window: that window is left clear.
        for y in range(5, 130):
            for x in range(7, 178):
                c.set(x, y, (0, 0, 0, 0))
        return c
    return paint


def ui_empty_project():
    c = Canvas(200, 160, LIGHT)
    c.rect(60, 40, 140, 44, (0.6, 0.62, 0.66, 1.0))
    c.rect(60, 116, 140, 120, (0.6, 0.62, 0.66, 1.0))
    c.rect(60, 40, 64, 120, (0.6, 0.62, 0.66, 1.0))
    c.rect(136, 40, 140, 120, (0.6, 0.62, 0.66, 1.0))
    return c


def ui_arrow_button(direction, colour):
    def paint():
        c = Canvas(24, 24)
        if direction == "right":
            c.polygon([(8, 5), (18, 12), (8, 19)], colour)
        else:
            c.polygon([(16, 5), (6, 12), (16, 19)], colour)
        return c
    return paint


def ui_close(colour):
    def paint():
        c = Canvas(32, 32)
        c.ellipse(16, 16, 15, 15, colour)
        c.line(10, 10, 22, 22, 3, WHITE)
        c.line(22, 10, 10, 22, 3, WHITE)
        return c
    return paint


def ui_help_button(colour):
    def paint():
        c = Canvas(32, 32)
        c.ellipse(16, 16, 15, 15, colour)
        c.ring(16, 12, 6, 3, WHITE, 180, 405)
        c.rect(14.5, 16, 17.5, 21, WHITE)
        c.ellipse(16, 25, 2, 2, WHITE)
        return c
    return paint


def ui_back(colour):
    def paint():
        c = Canvas(64, 32)
        c.polygon([(0.5, 16), (16, 0.5), (63.5, 0.5), (63.5, 31.5), (16, 31.5)], colour)
        return c
    return paint


def ui_back_outlined(fill, border):
    def paint():
        c = Canvas(64, 32)
        c.polygon([(0.5, 16), (16, 0.5), (63.5, 0.5), (63.5, 31.5), (16, 31.5)], border)
        c.polygon([(2.6, 16), (16.6, 2), (62, 2), (62, 30), (16.6, 30)], fill)
        return c
    return paint


def ui_empty_thumbnail(kind):
    def paint():
        c = Canvas(256, 192, (0.95, 0.95, 0.94))
        grey = (0.7, 0.72, 0.75, 1.0)
        if kind == "2D":
            for x0, y0, x1, y1 in ((56, 40, 200, 46), (56, 146, 200, 152), (56, 40, 62, 152), (194, 40, 200, 152),
                                   (124, 40, 130, 100)):
                c.rect(x0, y0, x1, y1, grey)
        else:
            c.polygon([(128, 36), (212, 80), (128, 124), (44, 80)], (0.82, 0.84, 0.86, 1.0))
            c.polygon([(44, 80), (128, 124), (128, 160), (44, 116)], grey)
            c.polygon([(128, 124), (212, 80), (212, 116), (128, 160)], (0.6, 0.62, 0.66, 1.0))
        return c
    return paint


def main_button(glyph, background=DARK):
    """64 x 64 button of the main editing screen: a white pictogram on a
    rounded square that reads on the light plan and on the sky alike."""
    def paint():
        c = Canvas(64, 64)
        c.rounded_rect(1, 1, 63, 63, 12, (1.0, 1.0, 1.0, 0.85))
        c.rounded_rect(3, 3, 61, 61, 10, background)
        glyph(c)
        return c
    return paint


def g_wall(c):
    # Two walls meeting at a corner, and the pen that draws them.
    c.rect(12, 14, 20, 50, WHITE)
    c.rect(12, 42, 40, 50, WHITE)
    c.line(30, 34, 48, 16, 6, (1.0, 0.8, 0.2, 1.0))
    c.polygon([(26, 38), (28, 31), (33, 36)], (1.0, 0.8, 0.2, 1.0))


def g_paint(c):
    # A paint roller.
    c.rounded_rect(10, 12, 46, 26, 4, WHITE)
    c.rect(46, 17, 52, 21, WHITE)
    c.rect(49, 17, 53, 34, WHITE)
    c.rect(31, 30, 53, 34, WHITE)
    c.rect(29, 30, 35, 54, (0.85, 0.88, 0.92, 1.0))


def g_turn_arrow(c, mirrored):
    def x(v):
        return 64 - v if mirrored else v
    c.ring(32, 36, 16, 9, WHITE, 180 if mirrored else 200, 340 if mirrored else 360)
    c.polygon([(x(8), 34), (x(25), 34), (x(16.5), 46)], WHITE)


def g_undo(c):
    g_turn_arrow(c, False)


def g_redo(c):
    g_turn_arrow(c, True)


def g_view_3d(c):
    c.polygon([(32, 12), (52, 22), (32, 32), (12, 22)], (0.85, 0.88, 0.92, 1.0))
    c.polygon([(12, 22), (32, 32), (32, 54), (12, 44)], WHITE)
    c.polygon([(32, 32), (52, 22), (52, 44), (32, 54)], (0.7, 0.75, 0.8, 1.0))


def g_view_2d(c):
    for x0, y0, x1, y1 in ((12, 12, 52, 16), (12, 48, 52, 52), (12, 12, 16, 52), (48, 12, 52, 52),
                           (30, 12, 34, 34)):
        c.rect(x0, y0, x1, y1, WHITE)


def g_projects(c):
    c.polygon([(10, 18), (26, 18), (30, 23), (54, 23), (54, 50), (10, 50)], (0.85, 0.88, 0.92, 1.0))
    c.rounded_rect(10, 27, 54, 50, 3, WHITE)


def g_furniture(c):
    # An armchair seen from the front.
    c.rounded_rect(18, 14, 46, 36, 4, WHITE)
    c.rounded_rect(10, 28, 20, 48, 3, WHITE)
    c.rounded_rect(44, 28, 54, 48, 3, WHITE)
    c.rect(18, 36, 46, 44, (0.85, 0.88, 0.92, 1.0))
    c.rect(14, 48, 18, 53, WHITE)
    c.rect(46, 48, 50, 53, WHITE)


# Interface images the screens name, at the bundle root.
INTERFACE = {
    "GUI_BTN_wall": main_button(g_wall),
    "GUI_BTN_wall_SEL": main_button(g_wall, BLUE),
    "GUI_BTN_paint": main_button(g_paint),
    "GUI_BTN_undo": main_button(g_undo),
    "GUI_BTN_redo": main_button(g_redo),
    "GUI_BTN_3D": main_button(g_view_3d),
    "GUI_BTN_2D": main_button(g_view_2d),
    "GUI_BTN_projects": main_button(g_projects),
    "GUI_BTN_furniture": main_button(g_furniture),

    "OB_TEX_cellule": ui_panel(16, 128, (0.97, 0.97, 0.96, 1.0), (0.78, 0.78, 0.76, 1.0), 2),
    "OB_TEX_cellule_separation": lambda: (lambda c: (c.rect(0, 8, 2, 120, (0.75, 0.75, 0.73, 1.0)), c)[1])(
        Canvas(16, 128)),
    "OB_TEX_foreground": ui_frame(64, 64, (0.3, 0.32, 0.36, 1.0), 10),
    # The phone's strip spans the screen: a band above it and one below.
    "OB_TEX_foreground~iphone": lambda: (lambda c: (c.rect(0, 0, 64, 9, (0.3, 0.32, 0.36, 1.0)),
                                                    c.rect(0, 60, 64, 64, (0.3, 0.32, 0.36, 1.0)), c)[2])(
        Canvas(64, 64)),
    "OB_TEX_search_background": ui_panel(64, 48, (0.88, 0.9, 0.92, 1.0), (0.6, 0.62, 0.66, 1.0), 12),
    "TXB_paint_icon": ui_paint_icon_outline,
    "TXB_paint_icon_MASK": ui_paint_mask,
    "CB_TEX_button": ui_row(16, 16, (0.97, 0.97, 0.96, 1.0), (0.86, 0.87, 0.88, 1.0), (0.62, 0.63, 0.66, 1.0)),
    "CB_TEX_header": ui_gradient(32, 32, (0.3, 0.5, 0.72), (0.2, 0.36, 0.56)),
    "CB_delete": icon(g_delete),
    "CB_edit": icon(g_edit),
    "CB_edit_wall": icon(g_edit_wall),
    "CB_favorite": icon(g_favorite),
    "CB_hide": icon(g_hide),
    "CB_mirror": icon(g_mirror),
    "CB_move": icon(g_move),
    "CB_orientation": icon(g_orientation),
    "CB_reset": icon(g_reset),
    "CB_split": icon(g_split),
    "CB_text": icon(g_text),
    "GUI_SLD_button": ui_circle(32, LIGHT, (0.5, 0.52, 0.56, 1.0)),
    "GUI_SLD_button_PRSD": ui_circle(32, (0.8, 0.88, 0.96, 1.0), BLUE),
    "GUI_SLD_active": ui_panel(16, 8, BLUE, None, 3),
    "GUI_SLD_inactive": ui_panel(16, 8, (0.72, 0.73, 0.75, 1.0), None, 3),
    "GUI_SW_track": ui_switch_track(22, 90),
    "GUI_SW_track_meter_inch": ui_switch_track(None, None, ("m", "ft")),
    "GUI_SW_overlay": ui_frame(128, 32, (0.4, 0.42, 0.46, 0.5), 1),
    "GUI_SW_mask": ui_panel(76, 32, WHITE, None, 15),
    "GUI_SW_thumb_EN": ui_circle(32, LIGHT, (0.6, 0.62, 0.66, 1.0)),
    "GUI_SW_thumb_PRSD": ui_circle(32, (0.86, 0.87, 0.88, 1.0), (0.5, 0.52, 0.56, 1.0)),
    "GUI_BTN_controller_PAD": ui_controller("PAD"),
    "GUI_BTN_controller_JOY": ui_controller("JOY"),
    "GUI_BTN_controller_NON": ui_controller("NON"),
    "GUI_touchpad": ui_panel(128, 128, (0.2, 0.22, 0.26, 0.45), (1.0, 1.0, 1.0, 0.5), 16),
    "GUI_JOYSTICK_BG": ui_joystick(128, (0.2, 0.22, 0.26, 0.45), (0.3, 0.32, 0.36, 0.45)),
    "GUI_JOYSTICK_ombre": ui_joystick(128, (0.0, 0.0, 0.0, 0.25), None),
    "GUI_JOYSTICK_mask": ui_joystick(128, WHITE, None),
    "GUI_JOYSTICK_BTN": ui_joystick(64, (0.85, 0.86, 0.88, 0.9), BLUE),
    "MP_header": ui_gradient(64, 44, (0.32, 0.52, 0.74), (0.22, 0.38, 0.58)),
    "MP_TEX": ui_gradient(16, 64, (0.9, 0.87, 0.8), (0.84, 0.8, 0.72)),
    "MP_TEX_carton_round": ui_panel(32, 32, PAPER, (0.7, 0.66, 0.58, 1.0), 12),
    "MP_TEX_fold": lambda: (lambda c: (c.polygon([(0, 0), (32, 0), (0, 32)], (0.8, 0.76, 0.68, 1.0)), c)[1])(
        Canvas(32, 32)),
    "MP_carton_background": ui_gradient(64, 64, (0.9, 0.86, 0.78), (0.86, 0.82, 0.74)),
    "MP_cell_highlight": ui_panel(32, 44, (0.8, 0.88, 0.96, 1.0), None, 6),
    "MP_cell~iphone": ui_panel(64, 44, LIGHT, (0.82, 0.8, 0.76, 1.0), 6),
    "MP_disclosure_EN": ui_arrow_button("right", (0.5, 0.52, 0.56, 1.0)),
    "MP_disclosure_PRSD": ui_arrow_button("right", BLUE),
    "MP_BTN_close_EN": ui_close((0.45, 0.47, 0.5, 1.0)),
    "MP_BTN_close_PRSD": ui_close(BLUE),
    "MP_titre_metre": ui_panel(128, 32, (0.24, 0.4, 0.6, 1.0), None, 6),
    "GUI_IPAD_MP_thumbnail_background": ui_thumbnail_background(False),
    "GUI_IPAD_MP_thumbnail_background_SEL": ui_thumbnail_background(True),
    "GUI_IPAD_MP_thumbnail_empty_project": ui_empty_project,
    # Tiled behind the projects grid: a quiet card-like grain.
    "IPAD_MP_decoration_view": lambda: tex_noise(64, (0.84, 0.81, 0.74), 0.06, 16, 61),
    # Light at rest and dark when pressed, under the title colours the
    # button template uses for those two states.
    "GUI_MP_BTN_boutton_back_EN": ui_back_outlined(BUTTON_LIGHT, BUTTON_EDGE),
    "GUI_MP_BTN_boutton_back_PRSD": ui_back(BUTTON_DARK),
    "GUI_MP_BTN_boutton_background_EN": ui_panel(64, 32, BUTTON_LIGHT, BUTTON_EDGE, 6),
    "GUI_MP_BTN_boutton_background_PRSD": ui_panel(64, 32, BUTTON_DARK, None, 6),
    "GUI_MP_BTN_help_EN": ui_help_button((0.4, 0.42, 0.46, 1.0)),
    "GUI_MP_BTN_help_PRSD": ui_help_button(BLUE),
    "MP_BTN_help_EN~iphone": ui_help_button((0.4, 0.42, 0.46, 1.0)),
    "MP_BTN_help_PRSD~iphone": ui_help_button(BLUE),
    "TEX_carton": ui_gradient(128, 128, (0.93, 0.89, 0.8), (0.88, 0.84, 0.75)),
    "TEX_recoration_rond": ui_panel(64, 4, (0.7, 0.66, 0.58, 1.0), None, 2, 0),
    "TEX_recoration_double_rond": lambda: (lambda c: (c.rounded_rect(0, 4, 64, 8, 2, (0.7, 0.66, 0.58, 1.0)),
                                                      c.rounded_rect(0, 12, 64, 16, 2, (0.7, 0.66, 0.58, 1.0)),
                                                      c)[2])(Canvas(64, 20)),
    "help_01": ui_help(320, 480, 1),
    "help_02": ui_help(320, 480, 2),
    "help_03": ui_help(320, 480, 3),
    "help_01-568h": ui_help(320, 568, 1),
    "help_02-568h": ui_help(320, 568, 2),
    "help_03-568h": ui_help(320, 568, 3),
    "help_adress_TEXT": ui_bubble,
}


# ---------------------------------------------------------------------------
# Catalogue database
# ---------------------------------------------------------------------------

SCHEMA = """
CREATE TABLE t_localized_string (
  localized_string_id INTEGER PRIMARY KEY,
  en TEXT,
  fr TEXT
);
CREATE TABLE t_opening_leaf (
  id INTEGER PRIMARY KEY,
  pivotal REAL NOT NULL,
  length REAL NOT NULL,
  direction INTEGER NOT NULL
);
CREATE TABLE t_opening (
  opening_id INTEGER PRIMARY KEY,
  leaf1 INTEGER NOT NULL DEFAULT 0,
  leaf2 INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE t_object_3d (
  object_3d_id INTEGER PRIMARY KEY,
  object_file_name TEXT NOT NULL,
  preview_file_name TEXT NOT NULL,
  aabb TEXT NOT NULL,
  category_id INTEGER NOT NULL,
  localized_string_id INTEGER NOT NULL REFERENCES t_localized_string(localized_string_id),
  height_from_ground REAL NOT NULL DEFAULT 0,
  is_invisible INTEGER NOT NULL DEFAULT 0,
  pick_with_aabb INTEGER NOT NULL DEFAULT 0,
  opening_id INTEGER REFERENCES t_opening(opening_id)
);
CREATE TABLE t_texture (
  texture_id INTEGER PRIMARY KEY,
  texture_file_name TEXT NOT NULL,
  preview_file_name TEXT NOT NULL,
  category_id INTEGER NOT NULL
);
"""


def write_database(path, objects):
    """`objects`: (entry, size text) per catalogue object."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode = DELETE")
    db.executescript(SCHEMA)
    leaf_id = 0
    opening_id = 0
    for string_id, (entry, size) in enumerate(objects, start=1):
        db.execute("INSERT INTO t_localized_string VALUES (?, ?, ?)", (string_id, entry["en"], entry["fr"]))
        opening = None
        if entry.get("opening"):
            opening_id += 1
            ids = []
            for pivotal, length, direction in entry.get("leaves", []):
                leaf_id += 1
                db.execute("INSERT INTO t_opening_leaf VALUES (?, ?, ?, ?)", (leaf_id, pivotal, length, direction))
                ids.append(leaf_id)
            ids += [0, 0]
            db.execute("INSERT INTO t_opening VALUES (?, ?, ?)", (opening_id, ids[0], ids[1]))
            opening = opening_id
        db.execute("INSERT INTO t_object_3d VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   (entry["id"], entry["stem"] + ".obj", entry["stem"] + ".png", size, entry["cat"], string_id,
                    float(entry.get("height", 0)), int(entry.get("invisible", False)),
                    int(entry.get("pick_box", False)), opening))
    for texture_id, name, category, _ in TEXTURES:
        preview = os.path.splitext(name)[0] + ".png"
        db.execute("INSERT INTO t_texture VALUES (?, ?, ?, ?)", (texture_id, name, preview, category))
    db.commit()
    db.execute("VACUUM")
    db.close()


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

# Folders the script owns entirely; they are emptied before writing.
OWNED_FOLDERS = ["Data/DataBase", "Data/Objects", "Data/Textures", "Data/SkyBox", "Data/test"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode, **({"encoding": "utf-8", "newline": "\n"} if mode == "w" else {})) as f:
        f.write(data)


def generate(out):
    for folder in OWNED_FOLDERS:
        shutil.rmtree(os.path.join(out, folder), ignore_errors=True)
    objects_dir = os.path.join(out, "Data/Objects")
    textures_dir = os.path.join(out, "Data/Textures/PVR")
    texture_previews = os.path.join(out, "Data/Textures/Previews")

    # Textures first: the furniture previews borrow nothing from them, but
    # a model naming a texture must find it.
    for _, name, _, build in TEXTURES:
        canvas = build()
        assert canvas.width == canvas.height and canvas.width & (canvas.width - 1) == 0, name
        data = canvas.jpeg() if name.endswith(".jpg") else canvas.png()
        write(os.path.join(textures_dir, name), data)
        preview = canvas
        while preview.width > 128:
            preview = preview.downsampled(2)
        write(os.path.join(texture_previews, os.path.splitext(name)[0] + ".png"), preview.png())
    for name, build in ENGINE_TEXTURES:
        write(os.path.join(textures_dir, name), build().png())
    texture_files = {name for _, name, _, _ in TEXTURES}
    for _, _, _, texture in MATERIALS.values():
        assert texture is None or texture in texture_files, texture

    side = sky_side().png()
    for face in ("front", "back", "left", "right"):
        write(os.path.join(out, "Data/SkyBox", face + ".png"), side)
    write(os.path.join(out, "Data/SkyBox/top.png"), sky_top().png())

    catalogue = []
    for entry in OBJECTS:
        parts = entry["model"]()
        text, bounds, materials = obj_text(entry["stem"], parts)
        has_cutout = "boolean" in materials
        assert has_cutout == bool(entry.get("opening")), entry["stem"]
        write(os.path.join(objects_dir, entry["stem"] + ".obj"), text)
        write(os.path.join(objects_dir, entry["stem"] + ".mtl"), mtl_text(entry["stem"], materials))
        write(os.path.join(objects_dir, "Previews", entry["stem"] + ".png"), render_preview(parts, show_cutout=entry.get("invisible", False)).png())
        catalogue.append((entry, size_text(bounds)))
    for stem, build in HANDLES:
        text, _, materials = obj_text(stem, build())
        write(os.path.join(objects_dir, stem + ".obj"), text)
        write(os.path.join(objects_dir, stem + ".mtl"), mtl_text(stem, materials))

    categories = {}
    for entry, _ in catalogue:
        categories.setdefault(entry["cat"], []).append(entry)
    assert sorted(categories) == list(range(7)) and all(len(v) >= 2 for v in categories.values())
    os.makedirs(os.path.join(out, "Data/DataBase"), exist_ok=True)
    write_database(os.path.join(out, "Data/DataBase/tessary.db"), catalogue)

    write(os.path.join(out, "Data/test/Empty2D.png"), ui_empty_thumbnail("2D")().png())
    write(os.path.join(out, "Data/test/Empty3D.png"), ui_empty_thumbnail("3D")().png())

    for name, build in INTERFACE.items():
        write(os.path.join(out, name + ".png"), build().png())


def generated_files(root):
    files = set()
    for folder in OWNED_FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            files.update(os.path.relpath(os.path.join(base, n), root) for n in names)
    files.update(name + ".png" for name in INTERFACE)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "Resources"))
    parser.add_argument("--check", action="store_true", help="compare with --out instead of writing it")
    args = parser.parse_args()
    if not args.check:
        generate(args.out)
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        generate(scratch)
        expected = generated_files(scratch)
        present = generated_files(args.out)
        stale = sorted(f for f in expected if not os.path.exists(os.path.join(args.out, f)) or
                       not filecmp.cmp(os.path.join(scratch, f), os.path.join(args.out, f), shallow=False))
        extra = sorted(present - expected)
        for f in stale:
            print("stale: " + f)
        for f in extra:
            print("not generated: " + f)
        return 1 if stale or extra else 0


if __name__ == "__main__":
    sys.exit(main())
