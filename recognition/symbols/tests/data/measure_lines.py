#!/usr/bin/python3
"""Writes the truth of an engraved line symbols page from LilyPond's SVG output of it (see
make_line_pages.sh; lines.ly tags every Hairpin, TupletBracket, TupletNumber and VoltaBracket).
Pixels of the 300-dpi page, y downwards; rectangles as left top right bottom.

  crescendo|decrescendo left top right bottom
  tuplet_bracket|tuplet_number|volta left top right bottom

usage: measure_lines.py PAGE.svg > truth.txt"""
import sys
import xml.etree.ElementTree as ET

from measure_stems import NS, box, fmt, translate


def drawn_box(group, scale):
    """The box of the grob's drawn lines (the stencil extent of brackets is not placed at their origin)."""
    xs, ys = [], []
    for g in group.iter(NS + 'g'):
        if 'transform' not in g.attrib:
            continue
        tx, ty = translate(g)
        for line in g.iter(NS + 'line'):
            half = float(line.get('stroke-width', '0')) / 2
            for x, y in ((line.get('x1'), line.get('y1')), (line.get('x2'), line.get('y2'))):
                xs += [tx + float(x) - half, tx + float(x) + half]
                ys += [ty + float(y) - half, ty + float(y) + half]
    if not xs:
        return None
    return [min(xs) * scale, min(ys) * scale, max(xs) * scale, max(ys) * scale]

NAMES = {'TupletBracket': 'tuplet_bracket', 'TupletNumber': 'tuplet_number', 'VoltaBracket': 'volta'}


def main(path):
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    for g in root.iter(NS + 'g'):
        cls = g.get('class')
        if cls == 'Hairpin':
            name = 'crescendo' if int(g.get('data-dir')) > 0 else 'decrescendo'
        elif cls in NAMES:
            name = NAMES[cls]
        else:
            continue
        try:
            if float(g.get('data-x1')) <= float(g.get('data-x0')):
                continue
        except ValueError:  # an empty stencil
            continue
        found = drawn_box(g, scale) if cls in ('TupletBracket', 'VoltaBracket') else box(g, scale)
        if found:
            print(name, fmt(found))


if __name__ == '__main__':
    main(sys.argv[1])
