#!/usr/bin/python3
"""Measures the staff lines of an engraved page and of its copies and prints their lines of pages.txt.

usage: measure_pages.py NAME SYSTEMS IMAGE.pgm [ANGLE COPY_NAME COPY.pgm]...
On the clean page a staff line is a stretch of rows each more than 30 % dark; its y is the middle of
the stretch. On a rotated copy each line is followed column by column from where the rotation puts
it (thin runs only, so that notes and stems are passed over) and fitted with a straight line."""
import math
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


def rotated_line(rows, w, h, angle, y0, left, right):
    """Fit (a, b) of y = a + b x of a clean line at row y0 after the copy's rotation."""
    t = math.radians(angle)
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0
    xs, ys = [], []
    for x0 in range(left + 8, right - 8, 4):
        x = cx + (x0 - cx) * math.cos(t) - (y0 - cy) * math.sin(t)
        y = cy + (x0 - cx) * math.sin(t) + (y0 - cy) * math.cos(t)
        xi = int(round(x))
        if xi < 0 or xi >= w:
            continue
        top = int(round(y)) - 3
        while top > 0 and rows[top][xi] < 128:
            top -= 1
        run = None
        for yy in range(top, min(h, top + 8)):
            if rows[yy][xi] < 128 and run is None:
                run = yy
            elif rows[yy][xi] >= 128 and run is not None:
                if yy - run <= 4:
                    xs.append(xi)
                    ys.append((run + yy - 1) / 2.0)
                break
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    return my - b * mx, b


def main():
    name, systems, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    copies = [(float(sys.argv[i]), sys.argv[i + 1], sys.argv[i + 2]) for i in range(4, len(sys.argv), 3)]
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
    for angle, copy, copy_path in [(0.0, name, path)] + copies:
        print(f'page {copy} width {w} height {h} angle {angle} staves {len(staves)} '
              f'systems {systems} spacing {spacing:.2f}')
        copy_rows = read_pgm(copy_path)[2] if angle else None
        for s in staves:
            left = max(l[1] for l in s)
            right = min(l[2] for l in s)
            if angle:
                fits = [rotated_line(copy_rows, w, h, angle, l[0], left, right) for l in s]
                print(f'staff {left} {right} ' + ' '.join(f'{a:.2f}:{b:.6f}' for a, b in fits))
            else:
                print(f'staff {left} {right} ' + ' '.join(f'{l[0]:.1f}' for l in s))


main()
