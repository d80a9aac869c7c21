#!/usr/bin/python3
"""Engraves the recognition crops: every NAME.ly here (or those named) to NAME.tif (1-bit, Group 4,
300 dpi) and NAME.mid (LilyPond's MIDI, repeats unfolded); every NAME.abc by abcm2ps (its first
line "% truth: OTHER" names the LilyPond crop of the same music, whose MIDI it takes), cut to the
music with a margin. A NAME.ly holding books (several pages) is written to NAME.pdf, its "midi" book
to NAME.mid.

  make_crops.py [NAME ...]

Each crop is a short strip of music showing one kind of symbol the recogniser lost on engraved
pages; tools/tests/recognize_crops_test.cpp holds the notes each must give. Needs lilypond,
abcm2ps, ghostscript and ImageMagick's convert. Crops of other engravers' pages are cut from the page set by cut_crops.py.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "page_set"))
from make_page_set import engrave  # noqa: E402


def engrave_abc(name):
    abc = os.path.join(HERE, name + ".abc")
    truth = open(abc).readline().split("truth:")[1].strip()
    tmp = tempfile.mkdtemp()
    try:
        fmt, ps, png = (os.path.join(tmp, n) for n in ("crop.fmt", "crop.ps", "crop.png"))
        with open(fmt, "w") as f:
            f.write("scale 0.917\npagewidth 21cm\npageheight 29.7cm\n")  # a 22 pt staff
        subprocess.run(["abcm2ps", "-q", "-F", fmt, "-O", ps, abc], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1", "-dLastPage=1",
                        "-sDEVICE=pnggray", "-r300", "-sPAPERSIZE=a4", "-o", png, ps], check=True)
        subprocess.run(["convert", png, "-trim", "+repage", "-bordercolor", "white", "-border", "60", "-threshold",
                        "55%", "-type", "bilevel", "-units", "PixelsPerInch", "-density", "300", "-compress",
                        "Group4", os.path.join(HERE, name + ".tif")], check=True)
    finally:
        shutil.rmtree(tmp)
    shutil.copy(os.path.join(HERE, truth + ".mid"), os.path.join(HERE, name + ".mid"))


def engrave_pdf(name):
    tmp = tempfile.mkdtemp()
    try:
        subprocess.run(["lilypond", "-s", "-o", os.path.join(tmp, name), os.path.join(HERE, name + ".ly")], check=True)
        shutil.copy(os.path.join(tmp, name + ".pdf"), os.path.join(HERE, name + ".pdf"))
        shutil.copy(os.path.join(tmp, name + "-midi.midi"), os.path.join(HERE, name + ".mid"))
    finally:
        shutil.rmtree(tmp)


def main(names):
    if not names:
        names = sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(HERE, "*.ly")))
        names += sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, "*.abc")))
    for name in names:
        if os.path.exists(os.path.join(HERE, name + ".abc")):
            engrave_abc(name)
        elif "\\book" in open(os.path.join(HERE, name + ".ly")).read():
            engrave_pdf(name)
        else:
            engrave(os.path.join(HERE, name + ".ly"), HERE, name)
        print(name)


if __name__ == "__main__":
    main(sys.argv[1:])
