#!/usr/bin/python3
"""Measures the staff lines of clean engraved pages (PGM on stdin is not used; file names on the
command line) and prints the expected-values lines of pages.txt.

usage: measure_pages.py NAME SYSTEMS IMAGE.pgm [ANGLE COPY_NAME]...
A staff line is a stretch of rows each more than 30 % dark; its y is the middle of the stretch."""
import sys


def read_pgm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P5' and int(fields[3]) < 256
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + w * h]
    return w, h, [pixels[r * w:(r + 1) * w] for r in range(h)]


def dark_extent(row):
    """Left and right end (exclusive) of the longest dark run of a row."""
    best, start, x = (0, 0), None, 0
    for x, v in enumerate(row):
        if v < 128:
            if start is None:
                start = x
        elif start is not None:
            if x - start > best[1] - best[0]:
                best = (start, x)
            start = None
    if start is not None and len(row) - start > best[1] - best[0]:
        best = (start, len(row))
    return best


def main():
    name, systems, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    copies = [(float(sys.argv[i]), sys.argv[i + 1]) for i in range(4, len(sys.argv), 2)]
    w, h, rows = read_pgm(path)
    lines, y = [], 0
    while y < h:
        if sum(1 for v in rows[y] if v < 128) * 10 > w * 3:
            first = y
            while y + 1 < h and sum(1 for v in rows[y + 1] if v < 128) * 10 > w * 3:
                y += 1
            left, right = dark_extent(rows[(first + y) // 2])
            lines.append(((first + y) / 2.0, left, right))
        y += 1
    assert len(lines) % 5 == 0, (name, len(lines))
    staves = [lines[i:i + 5] for i in range(0, len(lines), 5)]
    gaps = [s[k + 1][0] - s[k][0] for s in staves for k in range(4)]
    spacing = sum(gaps) / len(gaps)
    for angle, copy in [(0.0, name)] + copies:
        print(f'page {copy} width {w} height {h} angle {angle} staves {len(staves)} '
              f'systems {systems} spacing {spacing:.2f}')
        for s in staves:
            left = max(l[1] for l in s)
            right = min(l[2] for l in s)
            print(f'staff {left} {right} ' + ' '.join(f'{l[0]:.1f}' for l in s))


main()
