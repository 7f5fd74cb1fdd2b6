#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Vistrum's icon: a globe with meridians and parallels under a
compass needle pointing along a bearing.

Writes, next to this script:
  vistrum.svg  the scalable icon
  vistrum.png  32 x 32 pixels, 16 colours (4-bit palette, entry 0 transparent)

Both are drawn from the list of shapes below, so they show the same picture.
Only the standard library is used; the output is byte-for-byte reproducible.
Run it again after changing a shape and commit both files.
"""

import math
import os
import struct
import zlib

SIZE = 32              # pixels, and units of the drawing
CX = CY = 16.0         # centre of the globe
R = 13.5               # globe radius, to the middle of its outline
BEARING = 35.0         # degrees clockwise from north, where the needle points

OCEAN = (0x2F, 0x7F, 0xC1)
GRID = (0x9F, 0xD0, 0xF0)
OUTLINE = (0x12, 0x3A, 0x63)
RED = (0xD8, 0x32, 0x2A)
DARK_RED = (0x8E, 0x1F, 0x1A)
WHITE = (0xF4, 0xF4, 0xF4)
GREY = (0xB0, 0xB4, 0xB8)


def mix(a, b):
    return tuple((x + y) // 2 for x, y in zip(a, b))


# Entry 0 is transparent; the rest are the drawing's colours and the halves
# between those that meet along an edge, so that edges can be smoothed.
PALETTE = [
    (0, 0, 0), OCEAN, GRID, OUTLINE, RED, DARK_RED, WHITE, GREY,
    mix(OCEAN, GRID), mix(OCEAN, OUTLINE), mix(RED, OCEAN), mix(WHITE, OCEAN),
    mix(DARK_RED, OCEAN), mix(GREY, OCEAN), mix(RED, WHITE), mix(GRID, OUTLINE),
]
assert len(PALETTE) == 16


def hex_colour(c):
    return "#%02x%02x%02x" % c


# --- Shapes, back to front. Each can say whether it covers a point and how
# it is written in SVG.

class Disc:
    def __init__(self, cx, cy, r, colour):
        self.cx, self.cy, self.r, self.colour = cx, cy, r, colour

    def covers(self, x, y):
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 <= self.r ** 2

    def svg(self):
        return '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (
            self.cx, self.cy, self.r, hex_colour(self.colour))


class Ring:
    def __init__(self, cx, cy, r, width, colour):
        self.cx, self.cy, self.r, self.w, self.colour = cx, cy, r, width, colour

    def covers(self, x, y):
        d = math.hypot(x - self.cx, y - self.cy)
        return abs(d - self.r) <= self.w / 2

    def svg(self):
        return '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>' % (
            self.cx, self.cy, self.r, hex_colour(self.colour), self.w)


class EllipseStroke:
    """An ellipse's outline; the distance to it is taken to first order."""

    def __init__(self, cx, cy, rx, ry, width, colour):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.w, self.colour = width, colour

    def covers(self, x, y):
        u, v = x - self.cx, y - self.cy
        f = (u / self.rx) ** 2 + (v / self.ry) ** 2 - 1
        g = math.hypot(2 * u / self.rx ** 2, 2 * v / self.ry ** 2)
        return g > 0 and abs(f) / g <= self.w / 2

    def svg(self):
        return ('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="none" stroke="%s" '
                'stroke-width="%g"/>') % (self.cx, self.cy, self.rx, self.ry,
                                          hex_colour(self.colour), self.w)


class Segment:
    """A straight stroke with square-cut (butt) ends."""

    def __init__(self, x1, y1, x2, y2, width, colour):
        self.p, self.q, self.w, self.colour = (x1, y1), (x2, y2), width, colour

    def covers(self, x, y):
        (x1, y1), (x2, y2) = self.p, self.q
        dx, dy = x2 - x1, y2 - y1
        t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)
        if t < 0 or t > 1:
            return False
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= self.w / 2

    def svg(self):
        (x1, y1), (x2, y2) = self.p, self.q
        return '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g"/>' % (
            round(x1, 3), round(y1, 3), round(x2, 3), round(y2, 3), hex_colour(self.colour), self.w)


class Triangle:
    def __init__(self, points, colour):
        self.points, self.colour = [(round(x, 3), round(y, 3)) for x, y in points], colour

    def covers(self, x, y):
        sides = []
        for i in range(3):
            (x1, y1), (x2, y2) = self.points[i], self.points[(i + 1) % 3]
            sides.append((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1))
        return all(s >= 0 for s in sides) or all(s <= 0 for s in sides)

    def svg(self):
        pts = " ".join("%g,%g" % p for p in self.points)
        return '<polygon points="%s" fill="%s"/>' % (pts, hex_colour(self.colour))


def needle(bearing, length, half_width):
    """Four triangles: the north half red, the south half white, each with a
    lit and a shaded side."""
    a = math.radians(bearing)
    ux, uy = math.sin(a), -math.cos(a)        # along the needle, screen y down
    px, py = -uy, ux                          # across it
    tip = (CX + length * ux, CY + length * uy)
    tail = (CX - length * ux, CY - length * uy)
    left = (CX - half_width * px, CY - half_width * py)
    right = (CX + half_width * px, CY + half_width * py)
    centre = (CX, CY)
    return [
        Triangle([tip, left, centre], RED),
        Triangle([tip, centre, right], DARK_RED),
        Triangle([tail, centre, left], WHITE),
        Triangle([tail, right, centre], GREY),
    ]


def shapes():
    grid_w = 1.0
    out = [Disc(CX, CY, R, OCEAN)]
    # Meridians: the central one and an ellipse through the poles.
    out.append(Segment(CX, CY - R, CX, CY + R, grid_w, GRID))
    out.append(EllipseStroke(CX, CY, R * 0.5, R, grid_w, GRID))
    # Parallels: the equator and one each side of it.
    for dy in (-R * 0.55, 0.0, R * 0.55):
        half = math.sqrt(R * R - dy * dy)
        out.append(Segment(CX - half, CY + dy, CX + half, CY + dy, grid_w, GRID))
    out.append(Ring(CX, CY, R, 1.5, OUTLINE))
    out.extend(needle(BEARING, 11.5, 3.0))
    out.append(Disc(CX, CY, 1.4, OUTLINE))
    return out


def write_svg(path, drawing):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 %d %d">'
        % (SIZE, SIZE),
        '  <title>Vistrum</title>',
    ]
    lines += ["  " + s.svg() for s in drawing]
    lines.append("</svg>")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def render(drawing, samples=8):
    """Each pixel: the colours of samples x samples points averaged, then the
    nearest palette entry; under half covered counts as transparent."""
    pixels = []
    for row in range(SIZE):
        line = []
        for col in range(SIZE):
            hits = []
            for sy in range(samples):
                for sx in range(samples):
                    x = col + (sx + 0.5) / samples
                    y = row + (sy + 0.5) / samples
                    colour = None
                    for s in drawing:
                        if s.covers(x, y):
                            colour = s.colour
                    if colour is not None:
                        hits.append(colour)
            if len(hits) * 2 < samples * samples:
                line.append(0)
                continue
            avg = tuple(sum(c[i] for c in hits) / len(hits) for i in range(3))
            best = min(range(1, len(PALETTE)),
                       key=lambda i: sum((PALETTE[i][k] - avg[k]) ** 2 for k in range(3)))
            line.append(best)
        pixels.append(line)
    return pixels


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def write_png(path, pixels):
    raw = b""
    for line in pixels:
        raw += b"\x00"  # filter type None
        for i in range(0, SIZE, 2):
            raw += bytes([(line[i] << 4) | line[i + 1]])
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"tRNS", b"\x00")  # entry 0 transparent, the others opaque
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    drawing = shapes()
    write_svg(os.path.join(here, "vistrum.svg"), drawing)
    write_png(os.path.join(here, "vistrum.png"), render(drawing))


if __name__ == "__main__":
    main()
