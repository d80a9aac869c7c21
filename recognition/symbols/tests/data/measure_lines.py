#!/usr/bin/python3
"""Writes the truth of an engraved line symbols page from LilyPond's SVG output of it (see
make_line_pages.sh; lines.ly tags every Hairpin, TupletBracket, TupletNumber and VoltaBracket).
Pixels of the 300-dpi page, y downwards; rectangles as left top right bottom.

  crescendo|decrescendo left top right bottom
  tuplet_bracket|tuplet_number|volta left top right bottom
  volta_hook left top right bottom: a vertical hook of a volta bracket
  barline left top right bottom: the lines of a barline (its repeat dots left out)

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

def hooks(group, scale):
    """The boxes of the vertical lines of a bracket."""
    found = []
    for g in group.iter(NS + 'g'):
        if 'transform' not in g.attrib:
            continue
        tx, ty = translate(g)
        for line in g.iter(NS + 'line'):
            x1, y1, x2, y2 = (float(line.get(k)) for k in ('x1', 'y1', 'x2', 'y2'))
            if x1 != x2 or y1 == y2:
                continue
            half = float(line.get('stroke-width', '0')) / 2
            found.append([(tx + x1 - half) * scale, (ty + min(y1, y2) - half) * scale,
                          (tx + x1 + half) * scale, (ty + max(y1, y2) + half) * scale])
    return found


def bar_lines(group, scale):
    """The union of the rectangles a barline is drawn with."""
    xs, ys = [], []
    for g in group.iter(NS + 'g'):
        if 'transform' not in g.attrib:
            continue
        tx, ty = translate(g)
        for r in g.findall(NS + 'rect'):
            x, y = tx + float(r.get('x')), ty + float(r.get('y'))
            xs += [x, x + float(r.get('width'))]
            ys += [y, y + float(r.get('height'))]
    if not xs:
        return None
    return [min(xs) * scale, min(ys) * scale, max(xs) * scale, max(ys) * scale]


NAMES = {'TupletBracket': 'tuplet_bracket', 'TupletNumber': 'tuplet_number', 'VoltaBracket': 'volta'}


def main(path):
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    for g in root.iter(NS + 'g'):
        cls = g.get('class')
        if cls == 'BarLine':
            found = bar_lines(g, scale)
            if found:
                print('barline', fmt(found))
            continue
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
        if cls == 'VoltaBracket':
            for hook in hooks(g, scale):
                print('volta_hook', fmt(hook))


if __name__ == '__main__':
    main(sys.argv[1])
