#!/usr/bin/python3
"""Writes the truth of an engraved rest page from LilyPond's SVG output of it (see
make_rest_pages.sh; rests.ly tags every Rest and SustainPedal). Pixels of the 300-dpi page, y
downwards; rectangles as left top right bottom.

  rest TYPE left top right bottom      (TYPE the duration code: 2 whole ... 7 thirty-second)
  pedal down|release left top right bottom

usage: measure_rests.py PAGE.svg > truth.txt"""
import sys
import xml.etree.ElementTree as ET

from measure_stems import NS, origin, translate


def main(path):
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    for g in root.iter(NS + 'g'):
        kind = g.get('class')
        if kind not in ('Rest', 'SustainPedal'):
            continue
        tx, ty = origin(g)
        if kind == 'SustainPedal':  # a text of several glyphs: its extent starts at the leftmost
            tx = min(translate(p)[0] for p in g.iter(NS + 'g') if 'transform' in p.attrib)
        x0, x1 = float(g.get('data-x0')), float(g.get('data-x1'))
        y0, y1 = float(g.get('data-y0')), float(g.get('data-y1'))
        if x1 <= x0:
            continue
        box = ' '.join(f'{v:.1f}' for v in [(tx + x0) * scale, (ty - y1) * scale, (tx + x1) * scale, (ty - y0) * scale])
        label = g.get('data-label')
        if kind == 'Rest':
            print('rest', int(label) + 2, box)
        else:
            print('pedal', 'down' if label.startswith('Ped') else 'release', box)


if __name__ == '__main__':
    main(sys.argv[1])
