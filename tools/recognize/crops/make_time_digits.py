#!/usr/bin/python3
"""Writes a set of time-signature strips in many music typefaces, varied, to train and judge the
time-signature digit reader on.

  make_time_digits.py [--seed N] [--per-font N] [--fonts A,B,...] OUTDIR

Each strip is one staff: clef, key, a numeric time signature and two measures of notes, engraved by
verovio (Bravura, Leipzig, Gootville, Leland, Petaluma), abcm2ps (its own digits) or LilyPond
(Emmentaler), or drawn here with the program's own music font (tonvia: Emmentaler's digits scaled
into the font's boxes, on drawn staff lines). Every strip gets its own staff size, resolution
(300 or 200 dpi) and variation: heavier or lighter strokes, a slant, a brush-like warp with rough
edges. It writes OUTDIR/FONT_NNN.tif (1-bit, Group 4) and one line a strip into OUTDIR/strips.txt:
name, font, upper, lower, dpi, variation.

The network in recognition/symbols/time_digit_net.inc was trained on Bravura (seed 139, 38
strips), Leipzig, abcm2ps and LilyPond (seed 139, 24 strips each) and judged on Gootville, Leland
and Petaluma (seed 1391, 16 each), never trained on; the tonvia strips (no clef) give no staff
start to read and were left out. The labelled glyphs come from time_digit_set.py (--set train,
--set judge, and --pages on the tuned page-set pages other than Gootville's, clean, _blur and _200),
the network from tools/time_digit_train --epochs 800 --rate 0.01 --hidden 64.

Needs node with verovio installed beside engrave_all.mjs (--verovio DIR; npm ci in
tools/recognize/page_set/verovio gives it), abcm2ps, lilypond, ghostscript, rsvg-convert and
ImageMagick's convert.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
VEROVIO_FONTS = ["Bravura", "Leipzig", "Gootville", "Leland", "Petaluma"]
ALL_FONTS = VEROVIO_FONTS + ["abcm2ps", "lilypond", "tonvia"]
METERS = [(2, 4), (3, 4), (4, 4), (5, 4), (6, 8), (9, 8), (12, 8), (3, 8), (2, 2), (3, 2), (6, 4), (4, 8),
          (2, 8), (3, 16), (6, 16), (5, 8), (4, 2)]
KEYS = ["C", "G", "F", "D", "Bb", "A", "Eb"]
VARIATIONS = ["plain", "heavy", "light", "slant", "brush", "heavy_slant", "brush_slant", "light_brush"]


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def measure_notes(rng, upper, lower):
    """ABC notes of one measure in L:1/16."""
    left = upper * 16 // lower
    notes = []
    while left > 0:
        d = rng.choice([n for n in (2, 4, 8) if n <= left] or [left])
        notes.append(rng.choice("CDEFGABcde") + str(d))
        left -= d
    return " ".join(notes)


def abc_text(rng, upper, lower, key):
    return (f"X:1\nT:\nM:{upper}/{lower}\nL:1/16\nK:{key}\n"
            f"{measure_notes(rng, upper, lower)} | {measure_notes(rng, upper, lower)} |]\n")


def ly_text(rng, upper, lower, key, size):
    names = {"C": "c \\major", "G": "g \\major", "F": "f \\major", "D": "d \\major", "Bb": "bes \\major",
             "A": "a \\major", "Eb": "ees \\major"}
    dur = {2: "8", 4: "4", 8: "2"}

    def measure():
        left, out = upper * 16 // lower, []
        while left > 0:
            d = rng.choice([n for n in (2, 4, 8) if n <= left] or [left])
            out.append(rng.choice(["c''", "d''", "e''", "f'", "g'", "a'", "b'"]) + dur.get(d, "16"))
            left -= d
        return " ".join(out)

    return (f'\\version "2.24.0"\n#(set-global-staff-size {size})\n\\paper {{ indent = 0 ragged-right = ##t '
            f'tagline = ##f }}\n\\header {{ tagline = ##f }}\n{{ \\numericTimeSignature \\time {upper}/{lower} '
            f'\\key {names[key]} {measure()} | {measure()} \\bar "|." }}\n')


def tonvia_svg(upper, lower, space_px, slant_dummy=None):
    """Five staff lines and the two numbers in the program's music font, 300 dpi pixels."""
    h = 4 * space_px
    top = 3 * space_px
    width = int(14 * space_px)
    height = int(top + h + 3 * space_px)
    lines = "".join(f'<rect x="{space_px}" y="{top + k * space_px - space_px * 0.06:.2f}" width="{width - 2 * space_px}"'
                    f' height="{space_px * 0.12:.2f}" fill="black"/>' for k in range(5))
    # The font's staff height is 1324 of 2048 units; a digit's box sits on its base line.
    size = space_px * 4 * 2048 / 1324
    text = (f'<text x="{3 * space_px}" y="{top + 2 * space_px:.2f}" font-family="Tonvia05" font-size="{size:.2f}">'
            f'{upper}</text><text x="{3 * space_px}" y="{top + 4 * space_px:.2f}" font-family="Tonvia05" '
            f'font-size="{size:.2f}">{lower}</text>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
            f'<rect width="100%" height="100%" fill="white"/>{lines}{text}</svg>')


def font_env(tmp):
    """An environment whose fontconfig knows the program's music font (resources/fonts)."""
    conf = os.path.join(tmp, "fonts.conf")
    if not os.path.exists(conf):
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                    '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                    f'<dir>{os.path.join(SOURCE, "resources", "fonts")}</dir>'
                    f'<cachedir>{os.path.join(tmp, "fc-cache")}</cachedir></fontconfig>')
    return dict(os.environ, FONTCONFIG_FILE=conf)


def vary(png, out, variation, rng, dpi):
    """The grey page png varied and made bilevel as out (Group 4 TIFF at dpi)."""
    args = ["convert", png]
    if dpi == 200:
        args += ["-resize", "66.667%"]
    r = 1 if dpi == 200 else rng.choice([1, 1.5])
    if "heavy" in variation:
        args += ["-morphology", "Erode", f"Disk:{r}"]
    if "light" in variation:
        args += ["-morphology", "Dilate", "Disk:1"]
    if "slant" in variation:
        args += ["-background", "white", "-shear", f"{rng.uniform(-14, 14):.1f}x0"]
    if "brush" in variation:
        args += ["-background", "white", "-virtual-pixel", "white", "-distort", "Shepards", brush_points(rng, png),
                 "-spread", "1", "-blur", "0x0.8"]
    # A brush's rough edges are grey: more of them is taken as ink.
    args += ["-threshold", "65%" if "brush" in variation else "55%", "-trim", "+repage", "-bordercolor", "white", "-border", "40", "-type", "bilevel",
             "-units", "PixelsPerInch", "-density", str(dpi), "-compress", "Group4", out]
    run(args)


def brush_points(rng, png):
    """Shepards control points: a grid over the image, each moved a few pixels."""
    size = subprocess.run(["identify", "-format", "%w %h", png], check=True, capture_output=True, text=True).stdout
    w, h = map(int, size.split())
    pts = []
    for i in range(7):
        for j in range(4):
            x, y = w * (i + 0.5) / 7, h * (j + 0.5) / 4
            pts.append(f"{x:.0f},{y:.0f} {x + rng.uniform(-5, 5):.0f},{y + rng.uniform(-3, 3):.0f}")
    return " ".join(pts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=139)
    ap.add_argument("--per-font", type=int, default=40)
    ap.add_argument("--fonts", default=",".join(ALL_FONTS))
    ap.add_argument("--verovio", default=os.path.join(SOURCE, "tools", "recognize", "page_set", "verovio"))
    ap.add_argument("outdir")
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    rows = []
    tmp = tempfile.mkdtemp()
    jobs = []  # verovio: (abc, svg)
    plan = []
    for font in a.fonts.split(","):
        rng = random.Random(f"{a.seed}-{font}")
        for k in range(a.per_font):
            upper, lower = METERS[k % len(METERS)] if k < len(METERS) else rng.choice(METERS)
            key = rng.choice(KEYS)
            size = rng.choice([14, 16, 18, 20, 22, 24, 26])
            dpi = rng.choice([300, 300, 200])
            variation = VARIATIONS[k % len(VARIATIONS)]
            name = f"{font}_{k:03d}"
            plan.append((name, font, upper, lower, key, size, dpi, variation, random.Random(f"{a.seed}-{name}")))
    for name, font, upper, lower, key, size, dpi, variation, rng in plan:
        if font in VEROVIO_FONTS:
            abc = os.path.join(tmp, name + ".abc")
            with open(abc, "w") as f:
                f.write(abc_text(rng, upper, lower, key))
            jobs.append(f"{abc}\t{os.path.join(tmp, name + '.svg')}\t{font}\t{round(size / 20.4 * 100)}")
    if jobs:
        listing = os.path.join(tmp, "jobs.txt")
        with open(listing, "w") as f:
            f.write("\n".join(jobs) + "\n")
        # ES modules resolve verovio beside the script: it runs from a copy in the verovio folder.
        script = os.path.join(a.verovio, f"engrave_all_{os.getpid()}.mjs")
        shutil.copy(os.path.join(HERE, "engrave_all.mjs"), script)
        try:
            run(["node", script, listing], cwd=a.verovio)
        finally:
            os.remove(script)
    for name, font, upper, lower, key, size, dpi, variation, rng in plan:
        png = os.path.join(tmp, name + ".png")
        if font in VEROVIO_FONTS:
            # The page's height fits the strip; 2100 tenths of a millimetre make 2480 pixels (300 dpi).
            run(["rsvg-convert", "-w", "2480", "-b", "white", "-o", png,
                 os.path.join(tmp, name + ".svg")])
        elif font == "abcm2ps":
            abc, ps = os.path.join(tmp, name + ".abc"), os.path.join(tmp, name + ".ps")
            with open(abc, "w") as f:
                f.write(abc_text(rng, upper, lower, key))
            fmt = os.path.join(tmp, name + ".fmt")
            with open(fmt, "w") as f:
                f.write(f"scale {size / 24:.3f}\npagewidth 21cm\npageheight 29.7cm\n")
            run(["abcm2ps", "-F", fmt, "-O", ps, abc])
            run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1", "-dLastPage=1", "-sDEVICE=pnggray",
                 "-r300", "-sPAPERSIZE=a4", "-o", png, ps])
        elif font == "lilypond":
            ly = os.path.join(tmp, name + ".ly")
            with open(ly, "w") as f:
                f.write(ly_text(rng, upper, lower, key, size))
            run(["lilypond", "-s", "--png", "-dresolution=300", "-o", os.path.join(tmp, name), ly])
            if not os.path.exists(png):
                png = os.path.join(tmp, name + "-page1.png")
        else:
            svg = os.path.join(tmp, name + ".svg")
            space = size / 4 / 72 * 300  # pixels a staff space at 300 dpi
            with open(svg, "w") as f:
                f.write(tonvia_svg(upper, lower, space))
            run(["rsvg-convert", "-b", "white", "-o", png, svg], env=font_env(tmp))
        grey = os.path.join(tmp, name + "_grey.png")
        run(["convert", png, "-colorspace", "gray", "-trim", "+repage", "-bordercolor", "white", "-border", "30", grey])
        vary(grey, os.path.join(a.outdir, name + ".tif"), variation, rng, dpi)
        rows.append(f"{name} {font} {upper} {lower} {dpi} {variation}")
        print(rows[-1], flush=True)
    with open(os.path.join(a.outdir, "strips.txt"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    sys.exit(main())
