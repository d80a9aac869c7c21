#!/usr/bin/python3
"""Writes the truth of an engraved whole-note or arpeggio page from LilyPond's SVG output of it
(see make_whole_note_pages.sh; whole_notes.ly tags every NoteHead, arpeggios.ly every Arpeggio).
Pixels of the 300-dpi page, y downwards; rectangles as left top right bottom.

  head POS left top right bottom      (POS 128 + steps above the bottom line)
  arpeggio left top right bottom

usage: measure_heads.py PAGE.svg > truth.txt"""
import sys
import xml.etree.ElementTree as ET

from measure_stems import NS, origin


def main(path):
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    for g in root.iter(NS + 'g'):
        if g.get('class') not in ('NoteHead', 'Arpeggio'):
            continue
        tx, ty = origin(g)
        x0, x1 = float(g.get('data-x0')), float(g.get('data-x1'))
        y0, y1 = float(g.get('data-y0')), float(g.get('data-y1'))
        box = ' '.join(f'{v:.1f}' for v in [(tx + x0) * scale, (ty - y1) * scale, (tx + x1) * scale, (ty - y0) * scale])
        if g.get('class') == 'Arpeggio':
            print('arpeggio', box)
        else:
            print('head', 132 + int(g.get('data-label')), box)


if __name__ == '__main__':
    main(sys.argv[1])
