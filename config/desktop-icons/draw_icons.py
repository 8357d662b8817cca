#!/usr/bin/python3
"""Draws the application's icons: a white envelope with blue edges and a blue flap, orange wings
on both sides and a small orange dot at its upper right corner, on a transparent ground.

The picture is described in a 32 by 32 unit square and rendered at each size with 8 x 8 samples a
pixel, so the edges are smooth at every size. Writes the bundle icons (PNG and ICO) and the raw
32 by 32 RGBA picture that the program hands to the toolkit as its default window icon.

Run it from anywhere: /usr/bin/python3 config/desktop-icons/draw_icons.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (255, 255, 255)
BLUE = (30, 94, 200)
ORANGE = (247, 140, 30)

BODY = (6.0, 9.0, 26.0, 24.0)  # left, top, right, bottom
EDGE = 1.6
LEFT_WING = [(0.6, 10.5), (6.2, 12.5), (6.2, 21.0), (2.4, 16.5)]
RIGHT_WING = [(32.0 - x, y) for (x, y) in LEFT_WING]
DOT = (27.2, 5.6, 2.6)  # centre x, centre y, radius


def inside_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """The colour of the picture at (x, y) in units, or None for the transparent ground."""
    left, top, right, bottom = BODY
    cx, cy, r = DOT
    if math.hypot(x - cx, y - cy) <= r:
        return ORANGE
    if left <= x <= right and top <= y <= bottom:
        on_edge = x < left + EDGE or x > right - EDGE or y < top + EDGE or y > bottom - EDGE
        middle = (left + right) / 2
        apex = top + (bottom - top) * 0.55
        on_flap = min(distance_to_segment(x, y, left, top, middle, apex),
                      distance_to_segment(x, y, right, top, middle, apex)) <= EDGE / 2
        return BLUE if on_edge or on_flap else WHITE
    if inside_polygon(x, y, LEFT_WING) or inside_polygon(x, y, RIGHT_WING):
        return ORANGE
    return None


def render(size, samples=8):
    """RGBA bytes, rows top to bottom; each pixel averages samples x samples points."""
    scale = 32.0 / size
    out = bytearray()
    for row in range(size):
        for column in range(size):
            r = g = b = covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = colour_at((column + (sx + 0.5) / samples) * scale,
                                       (row + (sy + 0.5) / samples) * scale)
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        covered += 1
            if covered == 0:
                out += b"\0\0\0\0"
            else:
                alpha = round(255 * covered / (samples * samples))
                out += bytes((round(r / covered), round(g / covered), round(b / covered), alpha))
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose entries are PNG pictures (allowed since Windows Vista)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    small = render(32)
    write("window-icon.rgba", small)
    small_png = png(32, small)
    write("32x32.png", small_png)
    write("128x128.png", png(128, render(128)))
    large_png = png(256, render(256, samples=4))
    write("128x128@2x.png", large_png)
    write("icon.png", png(512, render(512, samples=2)))
    write("icon.ico", ico([(32, small_png), (256, large_png)]))
    opaque = sum(1 for i in range(3, len(small), 4) if small[i] == 255)
    clear = sum(1 for i in range(3, len(small), 4) if small[i] == 0)
    print(f"32x32: {opaque} opaque, {clear} transparent, {1024 - opaque - clear} partly transparent")


if __name__ == "__main__":
    main()
