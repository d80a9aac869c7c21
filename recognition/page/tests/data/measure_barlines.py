#!/usr/bin/python3
"""Writes the barlines of engraved pages, measured from LilyPond's SVG output (see
make_barline_pages.sh): per staff, top first, every barline stroke as x:width:kind in pixels of
the 300-dpi page; kind thin, thick or start (the line that opens the system), with +dots when
repeat dots stand beside it; then the staves joined by a bracket or a brace.

usage: measure_barlines.py NAME PAGE.svg [NAME PAGE.svg ...] > barlines.txt"""
import re
import sys
import xml.etree.ElementTree as ET

NS = '{http://www.w3.org/2000/svg}'
PAGE_PIXELS = 210 / 25.4 * 300  # A4 width at 300 dpi


def translate(g):
    m = re.search(r'translate\(([-\d.]+),\s*([-\d.]+)\)', g.get('transform', ''))
    return (float(m.group(1)), float(m.group(2))) if m else (0.0, 0.0)


def pieces(group):
    """(kind, x, width, top, bottom) of the strokes and dots of a grob group, in SVG units."""
    out = []
    for g in group.iter(NS + 'g'):
        tx, ty = translate(g)
        for child in g:
            if child.tag == NS + 'rect':
                x, y = float(child.get('x')), float(child.get('y'))
                w, h = float(child.get('width')), float(child.get('height'))
                out.append(('rect', tx + x, w, ty + y, ty + y + h))
            elif child.tag == NS + 'path' and group.get('class') == 'BarLine':
                out.append(('dot', tx, 0.448, ty - 0.224, ty + 0.224))
    return out


def measure(name, path):
    root = ET.parse(path).getroot()
    scale = PAGE_PIXELS / float(root.get('viewBox').split()[2])
    bars, starts, brackets, braces = [], [], [], []
    for group in root.iter(NS + 'g'):
        kind = group.get('class')
        if kind == 'BarLine':
            bars.append(pieces(group))
        elif kind == 'SystemStartBar':
            starts += [p for p in pieces(group) if p[0] == 'rect']
        elif kind == 'SystemStartBracket':
            rects = [p for p in pieces(group) if p[0] == 'rect']
            brackets += [(r[3], r[4]) for r in rects]
        elif kind == 'SystemStartBrace':
            braces.append(translate(group.find(NS + 'g'))[1])
    # Staves: the distinct heights of the barline strokes' centres.
    centres = sorted({round((p[3] + p[4]) / 2, 2) for b in bars for p in b if p[0] == 'rect'})
    staves = {c: [] for c in centres}
    for b in bars:
        rects = [p for p in b if p[0] == 'rect']
        dots = [p for p in b if p[0] == 'dot']
        for r in rects:
            entry = ['thin' if r[2] < 0.4 else 'thick', r[1], r[2]]
            for d in dots:
                nearest = min(rects, key=lambda q: abs(q[1] + q[2] / 2 - d[1]))
                if nearest is r:
                    entry[0] += '+dots'
                    break
            staves[round((r[3] + r[4]) / 2, 2)].append(entry)
    for s in starts:
        for c in centres:
            if s[3] <= c <= s[4]:
                staves[c].append(['start', s[1], s[2]])
    print(f'page {name} staves {len(centres)}')
    for i, c in enumerate(centres):
        entries = sorted(staves[c], key=lambda e: e[1])
        print(f'staff {i} ' + ' '.join(f'{e[1] * scale:.1f}:{e[2] * scale:.1f}:{e[0]}' for e in entries))
    for top, bottom in brackets:
        inside = [i for i, c in enumerate(centres) if top <= c <= bottom]
        print(f'bracket {inside[0]} {inside[-1]}')
    for y in braces:
        above = max(i for i, c in enumerate(centres) if c < y)
        print(f'brace {above} {above + 1}')


if __name__ == '__main__':
    print('# written by make_barline_pages.sh: per staff x:width:kind of every barline stroke (pixels)')
    args = sys.argv[1:]
    for k in range(0, len(args), 2):
        measure(args[k], args[k + 1])
