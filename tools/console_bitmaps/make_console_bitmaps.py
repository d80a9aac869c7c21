#!/usr/bin/python3
"""Draws the MIDI widgets' own bitmaps into resources/images/: the "no channel" mark (20781, 32 x 32),
the pop-up scroll bar's track (20817) and thumb (20819), the playback console's scroll bars
(20809-20812), transport buttons (20792-20808) and the Mini Console's background (20782), and the
hand cursor (219) into resources/cursors/. Run from the repository root; the PNGs are committed with this script."""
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


FACE = (212, 208, 200, 255)
LIGHT = (255, 255, 255, 255)
DARK = (64, 64, 64, 255)
SHADE = (128, 128, 128, 255)


def groove(horizontal):
    # A sunken slot along the middle of the track.
    def pixel(x, y):
        across = y if horizontal else x
        if across in (5, 6, 7, 8):
            return SHADE if across == 5 else (LIGHT if across == 8 else (96, 96, 96, 255))
        return FACE
    return pixel


def slider_thumb(horizontal, w, h):
    def pixel(x, y):
        if x == 0 or y == 0:
            return LIGHT
        if x == w - 1 or y == h - 1:
            return DARK
        along = x if horizontal else y
        if along in (w // 2 - 2, w // 2, w // 2 + 2) if horizontal else along in (h // 2 - 2, h // 2, h // 2 + 2):
            return SHADE
        return (192, 192, 192, 255)
    return pixel


def symbol_rewind(x, y):
    # |<<
    cy = 10
    if 7 <= x <= 8 and 5 <= y <= 15:
        return True
    for start in (9, 15):
        dx = x - start
        if 0 <= dx <= 6 and abs(y - cy) <= dx * 5 // 6:
            return True
    return False


def symbol_stop(x, y):
    return 10 <= x <= 18 and 6 <= y <= 14


def symbol_play(x, y):
    dx = x - 10
    return 0 <= dx <= 9 and abs(y - 10) <= (9 - dx) * 5 // 9


def symbol_pause(x, y):
    return 5 <= y <= 15 and (10 <= x <= 12 or 16 <= x <= 18)


def symbol_record(x, y):
    return (x - 14) ** 2 + (y - 10) ** 2 <= 25


def button(symbol, colour, pressed, lit=False):
    def pixel(x, y):
        w, h = 29, 21
        if x in (0, w - 1) or y in (0, h - 1):
            return (0, 0, 0, 255)
        top_left = x == 1 or y == 1
        bottom_right = x == w - 2 or y == h - 2
        if top_left:
            return DARK if pressed else LIGHT
        if bottom_right:
            return LIGHT if pressed else SHADE
        sx, sy = (x - 1, y - 1) if pressed else (x, y)
        if symbol(sx, sy):
            return colour
        return (236, 233, 216, 255) if lit else FACE
    return pixel


def mask(x, y):
    # Buttons are drawn whole: the mask covers every pixel.
    return (0, 0, 0, 255)


def bar_background(x, y):
    # The Mini Console's face: a raised panel with a groove under the slider.
    if y == 0 or x == 0:
        return LIGHT
    if y == 32 or x == 259:
        return SHADE
    return FACE


def write_console_bitmaps():
    png("resources/images/bitmap_20809.png", 64, 14, groove(True))
    png("resources/images/bitmap_20810.png", 11, 14, slider_thumb(True, 11, 14))
    png("resources/images/bitmap_20811.png", 14, 64, groove(False))
    png("resources/images/bitmap_20812.png", 14, 11, slider_thumb(False, 14, 11))
    black, green, red = (0, 0, 0, 255), (0, 128, 0, 255), (200, 0, 0, 255)
    images = {
        20792: button(symbol_rewind, black, False), 20793: button(symbol_rewind, black, True),
        20794: button(symbol_play, black, False), 20795: button(symbol_play, black, True),
        20796: button(symbol_play, green, False, True), 20797: button(symbol_play, green, True, True),
        20798: button(symbol_pause, green, False, True), 20799: button(symbol_pause, green, True, True),
        20800: button(symbol_stop, black, False), 20801: button(symbol_stop, black, True),
        20802: button(symbol_stop, red, False, True), 20803: button(symbol_stop, red, True, True),
        20805: button(symbol_record, (96, 0, 0, 255), False), 20806: button(symbol_record, (96, 0, 0, 255), True),
        20807: button(symbol_record, red, False, True), 20808: button(symbol_record, red, True, True),
    }
    for number, pixel in images.items():
        png("resources/images/bitmap_%d.png" % number, 29, 21, pixel)
    png("resources/images/bitmap_20804.png", 29, 21, mask)
    png("resources/images/bitmap_20782.png", 260, 33, bar_background)


if __name__ == "__main__":
    png("resources/images/bitmap_20781.png", 32, 32, no_channel)
    png("resources/images/bitmap_20817.png", 11, 64, track)
    png("resources/images/bitmap_20819.png", 11, 16, thumb)
    png("resources/cursors/219.png", 16, 16, hand)
    write_console_bitmaps()
