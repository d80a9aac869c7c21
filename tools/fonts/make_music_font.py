#!/usr/bin/python3
"""Builds resources/fonts/Tonvia05.ttf, the music font, from the Emmentaler glyphs of lilypond-fonts.

Run with Debian's interpreter (python3-fonttools):  /usr/bin/python3 tools/fonts/make_music_font.py

Every symbol code 0-138 is one character of the font. Each glyph is composed from Emmentaler glyphs
(letters of the framed rehearsal marks from DejaVu Serif Bold, a few shapes drawn here), then scaled
into its designed box (width and height in percent of the staff height) and set with the bottom of
its ink on the base line. The font answers at the byte value (U+0020..U+00FF) and in a Windows
symbol cmap (U+F020..U+F0FF).

Sizing: the drawing code asks for the music font at 116 * 4 / 10 tenths of a point per device unit
of line spacing, converted at 96 dots per inch, so one em is 6.1867 line spacings and the staff
height (four spacings) is 2048 / 1.5467 = 1324 font units.
"""

import argparse
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

EMMENTALER = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf"
SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"

UPM = 2048
STAFF = 1324          # staff height in font units
SPACE = 250           # Emmentaler-20 staff space in its own units
BEARING = 40          # left and right side bearing
MAX_STRETCH = 1.25    # the most one axis is stretched against the other to fill a box
FAMILY = "Tonvia05"

emm = TTFont(EMMENTALER).getGlyphSet()
serif = TTFont(SERIF_BOLD)
serif_glyphs = serif.getGlyphSet()
serif_cmap = serif.getBestCmap()


# ---- shapes: lists of contours (point lists, outer contours counter-clockwise) or source glyphs ----

class Shape:
    """A drawing: source glyphs and polygons, each under an affine transform."""

    def __init__(self, parts=None):
        self.parts = parts or []   # (kind, data, transform) with kind 'glyph' or 'poly'
        self.stretch = MAX_STRETCH

    def draw(self, pen):
        for kind, data, t in self.parts:
            tp = TransformPen(pen, t)
            if kind == "glyph":
                glyphset, name, reverse = data
                if reverse:
                    rec = RecordingPen()
                    glyphset[name].draw(rec)
                    rec.replay(ReverseContourPen(tp))
                else:
                    glyphset[name].draw(tp)
            else:
                for contour in data:
                    tp.moveTo(contour[0])
                    for p in contour[1:]:
                        tp.lineTo(p)
                    tp.closePath()

    def bounds(self):
        bp = BoundsPen(None)
        self.draw(bp)
        return bp.bounds

    def moved(self, dx=0, dy=0, sx=1, sy=None):
        sy = sx if sy is None else sy
        out = []
        for kind, data, t in self.parts:
            a, b, c, d, e, f = t
            out.append((kind, data, (a * sx, b * sy, c * sx, d * sy, e * sx + dx, f * sy + dy)))
        return Shape(out)

    def __add__(self, other):
        return Shape(self.parts + other.parts)


def G(name):
    """An Emmentaler glyph in its own units (staff space 250)."""
    if name not in emm:
        raise KeyError(name)
    return Shape([("glyph", (emm, name, False), (1, 0, 0, 1, 0, 0))])


def letter(ch):
    """A serif bold capital scaled to Emmentaler units (cap height about 2.4 spaces)."""
    name = serif_cmap[ord(ch)]
    k = 600 / serif["head"].unitsPerEm
    return Shape([("glyph", (serif_glyphs, name, True), (k, 0, 0, k, 0, 0))])


def poly(*contours):
    return Shape([("poly", [list(c) for c in contours], (1, 0, 0, 1, 0, 0))])


def rect(x0, y0, x1, y1):
    return poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def box_of(shape):
    b = shape.bounds()
    return b if b else (0, 0, 0, 0)


def row(*shapes, gap=0):
    """Shapes side by side, vertically as they are, each after the previous one's ink plus gap."""
    out = Shape()
    x = None
    for s in shapes:
        x0, _, x1, _ = box_of(s)
        if x is None:
            x = x0
        out = out + s.moved(dx=x - x0)
        x += x1 - x0 + gap
    return out


def centred_row(*shapes, gap=0):
    """Shapes side by side, centred on each other vertically."""
    cy = [(box_of(s)[1] + box_of(s)[3]) / 2 for s in shapes]
    return row(*[s.moved(dy=-c) for s, c in zip(shapes, cy)], gap=gap)


def above(lower, upper, gap, scale=1.0):
    """`upper` scaled and centred over `lower`, `gap` above its ink."""
    up = upper.moved(sx=scale)
    lx0, _, lx1, ly1 = box_of(lower)
    ux0, uy0, ux1, _ = box_of(up)
    return lower + up.moved(dx=(lx0 + lx1) / 2 - (ux0 + ux1) / 2, dy=ly1 + gap - uy0)


def parens(inner):
    return centred_row(G("accidentals.leftparen"), inner, G("accidentals.rightparen"), gap=30)


def framed(inner, side=1000, stroke=45):
    """`inner` centred in a square frame (the rehearsal marks)."""
    x0, y0, x1, y1 = box_of(inner)
    k = side * 0.62 / max(x1 - x0, y1 - y0)
    body = inner.moved(sx=k)
    x0, y0, x1, y1 = box_of(body)
    body = body.moved(dx=side / 2 - (x0 + x1) / 2, dy=side / 2 - (y0 + y1) / 2)
    s = stroke
    frame = poly([(0, 0), (side, 0), (side, side), (0, side)],
                 [(s, s), (s, side - s), (side - s, side - s), (side - s, s)])
    return frame + body


def digits(text):
    names = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    return row(*[G(names[int(c)]) for c in text], gap=20)


def dynamic(text):
    """Dynamic letters set by their advance widths, as Emmentaler spaces them."""
    out = Shape()
    x = 0
    for c in text:
        out = out + G(c).moved(dx=x)
        x += emm[c].width
    return out


def tremolo(strokes):
    """Slanted beam strokes, one head wide."""
    w, t, rise, step = 330, 120, 110, 160
    out = Shape()
    for i in range(strokes):
        y = i * step
        out = out + poly([(0, y), (w, y + rise), (w, y + rise + t), (0, y + t)])
    return out


def multi_rest():
    """A thick bar with a short vertical stroke at each end."""
    w, t, h, v = 1530, 110, 190, 22
    return rect(v, (h - t) / 2, w - v, (h + t) / 2) + rect(0, 0, v * 2, h) + rect(w - v * 2, 0, w, h)


def measure_repeat():
    dot = G("dots.dot")
    slash = poly([(0, 0), (120, 0), (600, 540), (480, 540)])
    return slash + dot.moved(dx=40, dy=400) + dot.moved(dx=450, dy=80)


def note_with_stem(head):
    """A note head with a stem up at its right side (metronome marks)."""
    h = G(head)
    x0, y0, x1, y1 = box_of(h)
    stem = rect(x1 - 32, (y0 + y1) / 2 + 20, x1, (y0 + y1) / 2 + 3.5 * SPACE)
    return h + stem


def two_dots():
    dot = G("dots.dot")
    return dot + dot.moved(dy=SPACE + 48)


def cut_time():
    c = G("timesig.C44")
    x0, y0, x1, y1 = box_of(c)
    mid = (x0 + x1) / 2 + 15
    return c + rect(mid - 22, y0 - 200, mid + 22, y1 + 200)


def arpeggio(periods):
    """Wave segments stacked one staff space apart, so that the glyph repeats seamlessly."""
    seg = G("scripts.arpeggio")
    out = Shape()
    for i in range(periods):
        out = out + seg.moved(dy=i * SPACE)
    return out


def stretchable(shape):
    """Marks a shape whose plain strokes may fill its box in both directions."""
    shape.stretch = 2.0
    return shape


def small(shape):
    return shape.moved(sx=0.5)


def breve_rest():
    r = G("rests.M1")
    x0, y0, x1, y1 = box_of(r)
    # the block between two ledger stubs, the way a double-whole rest stands between lines
    return r.moved(sy=1.6) + rect(x0 - 120, y0 - 20, x1 + 120, y0 + 20).moved(dy=0) + \
        rect(x0 - 120, y1 * 1.6 - 20, x1 + 120, y1 * 1.6 + 20)


# ---- the character table: code, byte, designed box (width %, height %), shape ----

GLYPHS = [
    (0, 0x30, 43, 52, lambda: G("zero")),
    (1, 0x31, 28, 53, lambda: G("one")),
    (2, 0x32, 40, 53, lambda: G("two")),
    (3, 0x33, 37, 53, lambda: G("three")),
    (4, 0x34, 39, 53, lambda: G("four")),
    (5, 0x35, 36, 57, lambda: G("five")),
    (6, 0x36, 41, 53, lambda: G("six")),
    (7, 0x37, 36, 55, lambda: G("seven")),
    (8, 0x38, 41, 53, lambda: G("eight")),
    (9, 0x39, 40, 53, lambda: G("nine")),
    (10, 0x45, 68, 38, lambda: G("noteheads.sM1")),
    (11, 0x44, 43, 27, lambda: G("noteheads.s0")),
    (12, 0x4F, 34, 29, lambda: G("noteheads.s1")),
    (13, 0x4D, 30, 25, lambda: G("noteheads.s2")),
    (14, 0x46, 33, 82, lambda: G("flags.u3")),
    (15, 0x47, 32, 85, lambda: G("flags.u4")),
    (16, 0x48, 32, 101, lambda: G("flags.u5")),
    (17, 0x49, 31, 107, lambda: G("flags.u6")),
    (18, 0x4A, 33, 128, lambda: G("flags.u7")),
    (19, 0x54, 32, 72, lambda: G("flags.d3")),
    (20, 0x55, 32, 91, lambda: G("flags.d4")),
    (21, 0x56, 32, 107, lambda: G("flags.d5")),
    (22, 0x57, 32, 119, lambda: G("flags.d6")),
    (23, 0x58, 32, 137, lambda: G("flags.d7")),
    (24, 0x6F, 62, 172, lambda: G("clefs.G")),
    (25, 0x70, 75, 83, lambda: G("clefs.F")),
    (26, 0x71, 69, 102, lambda: G("clefs.C")),
    (27, 0x6C, 41, 113, lambda: G("clefs.G_change")),
    (28, 0x6D, 55, 62, lambda: G("clefs.F_change")),
    (29, 0x6E, 45, 67, lambda: G("clefs.C_change")),
    (30, 0x43, 12, 41, two_dots),
    (31, 0x72, 27, 70, lambda: G("accidentals.sharp")),
    (32, 0xA0, 54, 74, lambda: parens(G("accidentals.sharp"))),
    (33, 0x73, 35, 35, lambda: G("accidentals.doublesharp")),
    (34, 0xA1, 62, 43, lambda: parens(G("accidentals.doublesharp"))),
    (35, 0x74, 23, 62, lambda: G("accidentals.flat")),
    (36, 0xA2, 54, 66, lambda: parens(G("accidentals.flat"))),
    (37, 0x75, 42, 62, lambda: G("accidentals.flatflat")),
    (38, 0xA3, 68, 66, lambda: parens(G("accidentals.flatflat"))),
    (39, 0x76, 19, 72, lambda: G("accidentals.natural")),
    (40, 0xA4, 53, 73, lambda: parens(G("accidentals.natural"))),
    (41, 0x6A, 47, 57, lambda: G("timesig.C44")),
    (42, 0x6B, 47, 93, cut_time),
    (43, 0x62, 45, 45, breve_rest),
    (44, 0x61, 73, 17, lambda: G("rests.0o")),
    (45, 0x63, 73, 17, lambda: G("rests.1o")),
    (46, 0x64, 25, 74, lambda: G("rests.2")),
    (47, 0x65, 31, 55, lambda: G("rests.3")),
    (48, 0x66, 36, 63, lambda: G("rests.4")),
    (49, 0x67, 41, 78, lambda: G("rests.5")),
    (50, 0x68, 42, 93, lambda: G("rests.6")),
    (51, 0x69, 47, 108, lambda: G("rests.7")),
    (52, 0x42, 12, 12, lambda: G("dots.dot")),
    (53, 0x50, 37, 5, lambda: G("scripts.tenuto")),
    (54, 0x51, 36, 31, lambda: G("scripts.uportato")),
    (55, 0x52, 36, 31, lambda: G("scripts.dportato")),
    (56, 0x53, 44, 29, lambda: G("scripts.sforzato")),
    (57, 0x77, 45, 19, lambda: G("scripts.prall")),
    (58, 0x78, 45, 31, lambda: G("scripts.mordent")),
    (59, 0x93, 82, 31, lambda: dynamic("ppp")),
    (60, 0x94, 57, 31, lambda: dynamic("pp")),
    (61, 0x95, 31, 31, lambda: dynamic("p")),
    (62, 0x96, 55, 31, lambda: dynamic("mp")),
    (63, 0x97, 53, 38, lambda: dynamic("mf")),
    (64, 0x98, 35, 43, lambda: dynamic("f")),
    (65, 0x99, 55, 43, lambda: dynamic("ff")),
    (66, 0x9A, 75, 43, lambda: dynamic("fff")),
    (67, 0x7E, 49, 65, lambda: G("scripts.segno")),
    (68, 0x7C, 47, 27, lambda: G("scripts.ufermata")),
    (69, 0x7A, 48, 27, lambda: G("scripts.dfermata")),
    (70, 0x9B, 41, 33, lambda: G("scripts.trill")),
    (71, 0x9C, 41, 63, lambda: above(G("scripts.trill"), G("accidentals.sharp"), 40, 0.5)),
    (72, 0x9D, 41, 63, lambda: above(G("scripts.trill"), G("accidentals.flat"), 40, 0.5)),
    (73, 0x9E, 41, 63, lambda: above(G("scripts.trill"), G("accidentals.natural"), 40, 0.5)),
    (74, 0x8F, 33, 25, lambda: tremolo(1)),
    (75, 0x90, 33, 37, lambda: tremolo(2)),
    (76, 0x91, 33, 53, lambda: tremolo(3)),
    (77, 0x92, 33, 67, lambda: tremolo(4)),
    (78, 0x26, 21, 25, lambda: small(G("zero"))),
    (79, 0x27, 13, 25, lambda: small(G("one"))),
    (80, 0x28, 21, 25, lambda: small(G("two"))),
    (81, 0x29, 20, 25, lambda: small(G("three"))),
    (82, 0x2A, 19, 25, lambda: small(G("four"))),
    (83, 0x2B, 21, 26, lambda: small(G("five"))),
    (84, 0x2C, 19, 25, lambda: small(G("six"))),
    (85, 0x2D, 20, 25, lambda: small(G("seven"))),
    (86, 0x2E, 21, 25, lambda: small(G("eight"))),
    (87, 0x2F, 20, 25, lambda: small(G("nine"))),
    (88, 0x5B, 15, 13, lambda: small(G("noteheads.s2"))),
    (89, 0x3A, 29, 43, lambda: small(G("flags.u3") + G("flags.ugrace"))),
    (90, 0x3B, 31, 35, lambda: small(G("flags.d3") + G("flags.dgrace"))),
    (91, 0x7B, 153, 19, multi_rest),
    (92, 0x24, 28, 21, lambda: G("brackettips.up")),
    (93, 0x25, 28, 21, lambda: G("brackettips.down")),
    (94, 0x5E, 20, 9, lambda: G("scripts.trill_element")),
    (95, 0xA5, 13, 36, lambda: small(G("accidentals.sharp"))),
    (96, 0xA6, 17, 18, lambda: small(G("accidentals.doublesharp"))),
    (97, 0xA7, 12, 31, lambda: small(G("accidentals.flat"))),
    (98, 0xA8, 21, 31, lambda: small(G("accidentals.flatflat"))),
    (99, 0xA9, 9, 36, lambda: small(G("accidentals.natural"))),
    (100, 0xAA, 28, 35, lambda: small(parens(G("accidentals.sharp")))),
    (101, 0xAB, 25, 18, lambda: small(parens(G("accidentals.doublesharp")))),
    (102, 0xAC, 27, 31, lambda: small(parens(G("accidentals.flat")))),
    (103, 0xAD, 34, 31, lambda: small(parens(G("accidentals.flatflat")))),
    (104, 0xAE, 27, 36, lambda: small(parens(G("accidentals.natural")))),
] + [
    (105 + i, 0x81 + i, 66, 66, (lambda t=str(i + 1): framed(digits(t)))) for i in range(10)
] + [
    (115, 0x4B, 91, 52, lambda: G("pedal.Ped")),
    (116, 0x59, 42, 40, lambda: G("pedal.*")),
    (117, 0x7D, 60, 59, lambda: G("scripts.coda")),
    (118, 0x8B, 69, 59, measure_repeat),
    (119, 0xB3, 20, 53, lambda: stretchable(G("clefs.percussion"))),
    (120, 0x79, 47, 27, lambda: G("scripts.turn")),
    (121, 0xB1, 42, 42, lambda: G("scripts.downbow")),
    (122, 0xB2, 42, 42, lambda: G("scripts.upbow")),
    (123, 0x21, 16, 28, lambda: G("scripts.rcomma")),
    (124, 0xB4, 16, 43, lambda: small(G("flags.u4"))),
    (125, 0xB5, 16, 46, lambda: small(G("flags.d4"))),
    (126, 0xB6, 16, 43, lambda: small(G("flags.u5"))),
    (127, 0xB7, 16, 46, lambda: small(G("flags.d5"))),
    (128, 0x60, 16, 69, lambda: arpeggio(3)),
] + [
    (129 + i, 0xBA + i, 66, 66, (lambda c=chr(ord("A") + i): framed(letter(c)))) for i in range(10)
]

# Characters besides the symbol codes: the metronome-mark notes and the voice marker. These keep
# their natural size (Emmentaler staff space = a quarter of the staff height).
EXTRAS = [
    ("quarter_up", 0x3E, lambda: note_with_stem("noteheads.s2")),
    ("half_up", 0x40, lambda: note_with_stem("noteheads.s1")),
    ("marker", 0x3F, lambda: G("noteheads.s2cross").moved(sx=0.6)),
]


def fit(shape, width_pct, height_pct):
    """Scales `shape` into the box (as large as fits, one axis stretched by at most MAX_STRETCH),
    ink from x = BEARING and bottom on the base line. Returns (shape, ink width, ink height)."""
    x0, y0, x1, y1 = box_of(shape)
    bw, bh = width_pct * STAFF / 100.0, height_pct * STAFF / 100.0
    sx, sy = bw / (x1 - x0), bh / (y1 - y0)
    s = min(sx, sy)
    sx, sy = min(sx, s * shape.stretch), min(sy, s * shape.stretch)
    # stay a hair inside the box so that rounding to the grid never pushes ink out
    sx *= 1 - 1.5 / bw
    sy *= 1 - 1.5 / bh
    out = shape.moved(sx=sx, sy=sy)
    x0, y0, x1, y1 = box_of(out)
    return out.moved(dx=BEARING - x0, dy=-y0), x1 - x0, y1 - y0


def natural(shape):
    k = STAFF / (4.0 * SPACE)
    out = shape.moved(sx=k)
    x0, y0, x1, y1 = box_of(out)
    return out.moved(dx=BEARING - x0, dy=-y0), x1 - x0, y1 - y0


def to_tt(shape):
    pen = TTGlyphPen(None)
    shape.draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
    return pen.glyph()


def notdef():
    pen = TTGlyphPen(None)
    outer = [(50, 0), (50, 800), (450, 800), (450, 0)]
    inner = [(100, 50), (400, 50), (400, 750), (100, 750)]
    for contour in (outer, inner):
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(out_path, report):
    order = [".notdef", "space"]
    glyphs = {".notdef": notdef(), "space": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (500, 50), "space": (STAFF // 4, 0)}
    cmap = {0x20: "space"}
    lines = []
    for code, byte, w, h, make in GLYPHS:
        name = "sym%03d" % code
        shape, iw, ih = fit(make(), w, h)
        order.append(name)
        glyphs[name] = to_tt(shape)
        metrics[name] = (int(round(iw + 2 * BEARING)), BEARING)
        cmap[byte] = name
        lines.append("%3d 0x%02X box %3d x %3d ink %5.1f x %5.1f" %
                     (code, byte, w, h, iw * 100 / STAFF, ih * 100 / STAFF))
    for name, byte, make in EXTRAS:
        shape, iw, ih = natural(make())
        order.append(name)
        glyphs[name] = to_tt(shape)
        metrics[name] = (int(round(iw + 2 * BEARING)), BEARING)
        cmap[byte] = name
    if len(set(cmap)) != len(GLYPHS) + len(EXTRAS) + 1:
        sys.exit("two symbols share a character")

    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    ascent = int(max(g.yMax for g in glyphs.values() if hasattr(g, "yMax")) + 60)
    descent = STAFF // 8
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({
        "copyright": "Music glyphs derived from Emmentaler, (c) 1996-2017 The LilyPond authors; "
                     "letters derived from DejaVu Serif Bold, (c) 2003 Bitstream, Inc. and the "
                     "DejaVu authors.",
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " 5.000",
        "fullName": FAMILY,
        "psName": FAMILY,
        "version": "Version 5.000",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, "
                              "Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, ulCodePageRange1=(1 << 0) | (1 << 31),
                achVendID="ORVT", fsType=0)
    fb.setupPost(keepGlyphNames=False)
    fb.updateHead(fontRevision=5.0)
    font = fb.font

    # Windows symbol cmap: the same glyphs at U+F000 + byte.
    symbol = cmap_format_4(4)
    symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
    symbol.cmap = {0xF000 + byte: name for byte, name in cmap.items()}
    font["cmap"].tables.append(symbol)
    font["cmap"].tables.sort(key=lambda t: (t.platformID, t.platEncID))
    font.save(out_path)
    if report:
        print("\n".join(lines))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "resources", "fonts",
                                                FAMILY + ".ttf"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-o", "--output", default=default_out)
    ap.add_argument("--report", action="store_true", help="print each code's box and ink size")
    args = ap.parse_args()
    build(args.output, args.report)


if __name__ == "__main__":
    main()
