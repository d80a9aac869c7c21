#!/usr/bin/python3
"""Draws the karaoke view's ball (bitmap 267, 32 x 32) into resources/images/bitmap_267.png: a
shaded yellow ball on the view's black, lit from the upper left, its edge smoothed over a pixel.
Run from the repository root; the PNG is committed with this script."""
import struct
import zlib

SIZE = 32
RADIUS = 14.5
CENTRE = (SIZE - 1) / 2.0
LIGHT = (-0.45, -0.55, 0.70)  # towards the viewer and the upper left


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def ball(x, y):
    # Four samples a pixel for the edge; each lit by its sphere normal.
    total = [0.0, 0.0, 0.0]
    for sx in (0.25, 0.75):
        for sy in (0.25, 0.75):
            dx = (x + sx - 0.5 - CENTRE) / RADIUS
            dy = (y + sy - 0.5 - CENTRE) / RADIUS
            r2 = dx * dx + dy * dy
            if r2 > 1.0:
                continue
            dz = (1.0 - r2) ** 0.5
            diffuse = max(0.0, dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2])
            shine = max(0.0, diffuse) ** 24
            light = 0.25 + 0.75 * diffuse
            colour = (255 * light, 210 * light, 40 * light)
            for i in range(3):
                total[i] += min(255.0, colour[i] + 255 * shine) / 4.0
    return tuple(int(round(v)) for v in total)


if __name__ == "__main__":
    png("resources/images/bitmap_267.png", SIZE, SIZE, ball)
