#!/usr/bin/python3
"""Writes the truth of an engraved ties page from LilyPond's SVG output of it (see make_tie_pages.sh):
the stems and heads as measure_stems.py writes them, then every tie and slur (a phrasing slur is a
slur) with its box and direction (1 above its notes, -1 below). Pixels of the 300-dpi page.

  tie|slur left top right bottom DIR

usage: measure_ties.py NAME PAGE.svg > truth.txt"""
import sys
import xml.etree.ElementTree as ET

import measure_stems
from measure_stems import NS, box, fmt

NAMES = {'Tie': 'tie', 'Slur': 'slur', 'PhrasingSlur': 'slur'}


def main(name, path):
    measure_stems.main(name, path)
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    for g in root.iter(NS + 'g'):
        kind = NAMES.get(g.get('class'))
        if kind and float(g.get('data-x1')) > float(g.get('data-x0')):
            print(kind, fmt(box(g, scale)), g.get('data-dir'))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
