#!/usr/bin/python3
"""Writes the truth of an engraved line symbols page from LilyPond's SVG output of it (see
make_line_pages.sh; lines.ly tags every Hairpin, TupletBracket, TupletNumber and VoltaBracket).
Pixels of the 300-dpi page, y downwards; rectangles as left top right bottom.

  crescendo|decrescendo left top right bottom
  tuplet_bracket|tuplet_number|volta left top right bottom

usage: measure_lines.py PAGE.svg > truth.txt"""
import sys
import xml.etree.ElementTree as ET

from measure_stems import NS, box, fmt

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
        print(name, fmt(box(g, scale)))


if __name__ == '__main__':
    main(sys.argv[1])
