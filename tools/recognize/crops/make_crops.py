#!/usr/bin/python3
"""Engraves the recognition crops: every NAME.ly here (or those named) to NAME.tif (1-bit, Group 4,
300 dpi) and NAME.mid (LilyPond's MIDI, repeats unfolded).

  make_crops.py [NAME ...]

Each crop is a short strip of music showing one kind of symbol the recogniser lost on engraved
pages; tools/tests/recognize_crops_test.cpp holds the notes each must give. Needs lilypond and
ImageMagick's convert. Crops of other engravers' pages are cut from the page set by cut_crops.py.
"""
import glob
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "page_set"))
from make_page_set import engrave  # noqa: E402


def main(names):
    if not names:
        names = sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(HERE, "*.ly")))
    for name in names:
        engrave(os.path.join(HERE, name + ".ly"), HERE, name)
        print(name)


if __name__ == "__main__":
    main(sys.argv[1:])
