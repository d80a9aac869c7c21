#!/usr/bin/python3
"""Draws the Drum Set dialog's staff picture (bitmap 129, 200 x 390) into resources/images/: a
percussion staff of 25 positions, 15 pixels apart, position 0 lowest with its middle 8 pixels above
the picture's bottom. The five staff lines are positions 8, 10, 12, 14 and 16 across the picture
with the percussion clef; the positions below and above get ledger lines, and every position a
note head (even positions in the left column, odd ones in the right). The dialog ties the
positions to the picture only by that rule. Run from the repository root; the PNG is committed
with this script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console_bitmaps"))
from make_console_bitmaps import png  # noqa: E402  (the PNG writer of the widgets' bitmaps)

WIDTH, HEIGHT = 200, 390
POSITIONS = 25
STEP = 15
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (128, 128, 128)


def middle(position):
    # The middle row of a position, as the dialog's layout computes it.
    return HEIGHT - 8 - STEP * position


def draw():
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def hline(y, x0, x1, colour=BLACK):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour

    def box(x0, y0, x1, y1, colour=BLACK):
        for y in range(y0, y1 + 1):
            hline(y, x0, x1, colour)

    def head(cx, cy):
        # A filled oval note head, 13 x 9, tilted by shearing its rows.
        for dy in range(-4, 5):
            for dx in range(-7, 8):
                sx = dx + dy * 0.35
                if (sx / 6.5) ** 2 + (dy / 4.5) ** 2 <= 1.0:
                    pixels[cy + dy][cx + dx] = BLACK

    for position in range(8, 17, 2):
        hline(middle(position), 6, WIDTH - 7)
    # The percussion clef: two thick bars over the middle three spaces.
    top, bottom = middle(15), middle(9)
    box(16, top, 20, bottom)
    box(26, top, 30, bottom)
    even_x, odd_x = 110, 140
    for position in list(range(0, 8)) + list(range(17, POSITIONS)):
        if position % 2 == 0:
            hline(middle(position), even_x - 14, odd_x + 14, GREY)
    for position in range(POSITIONS):
        head(even_x if position % 2 == 0 else odd_x, middle(position))
    return pixels


if __name__ == "__main__":
    pixels = draw()
    png("resources/images/bitmap_129.png", WIDTH, HEIGHT, lambda x, y: pixels[y][x] + (255,))
