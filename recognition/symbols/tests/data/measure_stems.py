#!/usr/bin/python3
"""Writes the truth of an engraved stem page from LilyPond's SVG output of it (see
make_stem_pages.sh; stem_truth.ly tags the grobs). Pixels of the 300-dpi page, y downwards;
rectangles as left top right bottom (right and bottom exclusive).

  page NAME spacing S
  stem ID left top right bottom DIR LOG BEAMS THICKNESS SLOPE FLAGS STYLE
      DIR 1 up, -1 down; BEAMS at the beamed end (0 without), THICKNESS one beam's or a stack's
      pitch per beam, SLOPE dy/dx; FLAGS on an unbeamed stem, STYLE curved or straight
  head STEM POS left top right bottom
  accidental STEM POS CODE left top right bottom    (CODE 0x08 natural 0x20 flat 0x80 sharp 0xC0 double sharp)
  script STEM KIND DIR left top right bottom        (KIND accent soft tenuto staccato fermata upbow downbow)
  dot STEM left top right bottom
  group STEM BEAM COUNT                              (a beamed stem: its beam's number, beams at the stem)

usage: measure_stems.py NAME PAGE.svg > truth.txt"""
import re
import sys
import xml.etree.ElementTree as ET

NS = '{http://www.w3.org/2000/svg}'
KINDS = [('sforzato', 'accent'), ('marcato', 'soft'), ('tenuto', 'tenuto'), ('staccato', 'staccato'),
         ('fermata', 'fermata'), ('upbow', 'upbow'), ('downbow', 'downbow')]
CODES = {0.0: 0x08, -0.5: 0x20, 0.5: 0x80, 1.0: 0xC0}


def translate(g):
    m = re.search(r'translate\(([-\d.]+),\s*([-\d.]+)\)', g.get('transform', ''))
    return (float(m.group(1)), float(m.group(2))) if m else (0.0, 0.0)


def origin(group):
    for g in group.iter(NS + 'g'):
        if 'transform' in g.attrib:
            return translate(g)
    return (0.0, 0.0)


def box(group, scale):
    """The grob's stencil extent placed at its origin, in pixels."""
    tx, ty = origin(group)
    x0, x1 = float(group.get('data-x0')), float(group.get('data-x1'))
    y0, y1 = float(group.get('data-y0')), float(group.get('data-y1'))
    return [(tx + x0) * scale, (ty - y1) * scale, (tx + x1) * scale, (ty - y0) * scale]


def fmt(values):
    return ' '.join(f'{v:.1f}' for v in values)


def main(name, path):
    root = ET.parse(path).getroot()
    scale = float(root.get('width').rstrip('mm')) / 25.4 * 300 / float(root.get('viewBox').split()[2])
    stems, beams, lines = {}, [], []
    for g in root.iter(NS + 'g'):
        kind = g.get('class')
        if kind == 'Stem':
            tx, ty = origin(g)
            r = g.find(f'.//{NS}rect')
            x, y, w, h = (float(r.get(k)) for k in ('x', 'y', 'width', 'height'))
            stems[g.get('data-id')] = dict(rect=[(tx + x) * scale, (ty + y) * scale, (tx + x + w) * scale,
                                                 (ty + y + h) * scale],
                                           dir=int(g.get('data-dir')), log=int(g.get('data-log')),
                                           beamed=g.get('data-beamed') == '1', flags=0, style='-',
                                           beam=g.get('data-beam', '-1'), count=g.get('data-beam-count', '0'))
        elif kind == 'Beam':
            for inner in g.iter(NS + 'g'):
                if 'transform' not in inner.attrib:
                    continue
                tx, ty = translate(inner)
                for p in inner.findall(NS + 'polygon'):
                    v = [float(s) for s in p.get('points').split()]
                    blot = float(p.get('stroke-width', '0')) / 2  # the outline is stroked
                    pts = sorted(zip(v[0::2], v[1::2]))
                    (xa, ya0), (_, ya1), (xb, yb0), (_, yb1) = pts
                    beams.append([(tx + xa - blot) * scale, (ty + min(ya0, ya1) - blot) * scale,
                                  (ty + max(ya0, ya1) + blot) * scale, (tx + xb + blot) * scale,
                                  (ty + min(yb0, yb1) - blot) * scale, (ty + max(yb0, yb1) + blot) * scale])
    for g in root.iter(NS + 'g'):
        kind = g.get('class')
        if kind == 'NoteHead':
            lines.append(f'head {g.get("data-stem")} {g.get("data-pos")} {fmt(box(g, scale))}')
        elif kind == 'Accidental':
            code = CODES[round(float(g.get('data-alt')) * 2) / 2]
            lines.append(f'accidental {g.get("data-stem")} {g.get("data-pos")} 0x{code:02X} {fmt(box(g, scale))}')
        elif kind == 'Script':
            kind_name = next(k for key, k in KINDS if key in g.get('data-name'))
            lines.append(f'script {g.get("data-stem")} {kind_name} {g.get("data-dir")} {fmt(box(g, scale))}')
        elif kind == 'Dots':
            lines.append(f'dot {g.get("data-stem")} {fmt(box(g, scale))}')
        elif kind == 'Flag':
            s = stems.get(g.get('data-stem'))
            if s:
                s['flags'] = s['log'] - 2
                s['style'] = g.get('data-style')
    print(f'page {name} spacing {scale:.3f}')
    for sid, s in stems.items():
        count, thickness, slope = 0, 0.0, 0.0
        if s['beamed']:
            sx = (s['rect'][0] + s['rect'][2]) / 2
            end = s['rect'][1] if s['dir'] > 0 else s['rect'][3]
            near = [b for b in beams if b[0] - 2 <= sx <= b[3] + 2 and
                    min(abs(end - b[1]), abs(end - b[2]), abs(end - b[4]), abs(end - b[5])) < 6 * scale]
            if near:
                count = len(near)
                at = lambda b, k: b[k] + (b[k + 3] - b[k]) * (sx - b[0]) / (b[3] - b[0])
                top = min(at(b, 1) for b in near)
                bottom = max(at(b, 2) for b in near)
                thickness = (bottom - top) / count
                b = near[0]
                slope = (b[4] - b[1]) / (b[3] - b[0])
        print(f'stem {sid} {fmt(s["rect"])} {s["dir"]} {s["log"]} {count} {thickness:.2f} {slope:.4f} '
              f'{s["flags"]} {s["style"]}')
    for sid, s in stems.items():
        if s['beamed'] and s['beam'] != '-1':
            print(f'group {sid} {s["beam"]} {s["count"]}')
    for line in lines:
        print(line)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
