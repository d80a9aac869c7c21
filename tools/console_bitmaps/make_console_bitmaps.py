#!/usr/bin/python3
"""Draws the MIDI widgets' own bitmaps into resources/images/: the "no channel" mark (20781, 32 x 32),
the pop-up scroll bar's track (20817) and thumb (20819), and the hand cursor (219) into
resources/cursors/. Run from the repository root; the PNGs are committed with this script."""
import struct
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def no_channel(x, y):
    # A black circle with a bar across: no channel chosen.
    dx, dy = x - 15.5, y - 15.5
    r = (dx * dx + dy * dy) ** 0.5
    ring = 11 <= r <= 14
    bar = abs(dx + dy) <= 2.2 and r < 12
    return (0, 0, 0, 255) if ring or bar else (255, 255, 255, 255)


def track(x, y):
    # 11 x 64 vertical groove: grey with darker edges.
    edge = x in (0, 10)
    return (128, 128, 128, 255) if edge else (212, 208, 200, 255)


def thumb(x, y):
    # 11 x 16 raised thumb with three grip lines.
    if x == 0 or y == 0:
        return (255, 255, 255, 255)
    if x == 10 or y == 15:
        return (64, 64, 64, 255)
    if y in (5, 8, 11) and 2 <= x <= 8:
        return (128, 128, 128, 255)
    return (192, 192, 192, 255)


HAND = [
    "....##..........",
    "...#..#.........",
    "...#..#.........",
    "...#..#.........",
    "...#..###.......",
    "...#..#..##.....",
    "...#..#..#.##...",
    ".###..#..#.#.#..",
    "#..#.........#..",
    "#............#..",
    ".#...........#..",
    "..#..........#..",
    "..#.........#...",
    "...#........#...",
    "....#......#....",
    "....########....",
]


def hand(x, y):
    if HAND[y][x] == "#":
        return (0, 0, 0, 255)
    # Fill inside the outline (between the first and last mark of the row).
    row = HAND[y]
    if "#" in row and row.index("#") < x < row.rindex("#"):
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


if __name__ == "__main__":
    png("resources/images/bitmap_20781.png", 32, 32, no_channel)
    png("resources/images/bitmap_20817.png", 11, 64, track)
    png("resources/images/bitmap_20819.png", 11, 16, thumb)
    png("resources/cursors/219.png", 16, 16, hand)
