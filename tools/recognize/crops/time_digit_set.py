#!/usr/bin/python3
"""Reads the strips of make_time_digits.py with the recogniser, tallies each typeface's time
signatures read right and writes the number glyphs the digit rules saw, labelled, for
tools/time_digit_train.

  time_digit_set.py --recognize BIN --set train|judge [--samples OUT.txt] [--jobs N] STRIPDIR...
  time_digit_set.py --recognize BIN --pages [--samples OUT.txt] [--jobs N] PAGE.tif...

With --set train every fifth strip of a typeface is written as "val" (it chooses the network's
sureness, never its weights); --set judge writes "judge" (typefaces kept out of training). A strip's
number glyphs are those of the first glyph group after its clef (the upper number on the higher
middle line); every glyph further right is labelled 0 (no time signature there). Numbers of two
digits are left out of the labels. With --pages (tuned page-set pages only) the glyphs the rules
read as nothing past the page's left fifth, at barlines, are written as "train" glyphs labelled 0:
the chords and rests after barlines that the network must not take for digits.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
from collections import defaultdict


def read_strip(binary, tif, samples_too=True):
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as samples:
        extra = ["--time-digit-samples", samples.name] if samples_too else []
        run = subprocess.run(["nice", "-n", "10", binary, "--localizer-json", tif] + extra, capture_output=True,
                             text=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        lines = [l.split() for l in samples.read().splitlines() if l.strip()]
    starts = []
    if run.returncode == 0:
        try:
            starts = json.loads(run.stdout).get("start_signs", [])
        except json.JSONDecodeError:
            starts = []
    return starts, lines


def label(starts, lines, upper, lower):
    """(label, rules, inputs) of each sample line; label None when unusable."""
    out = []
    clef_right = starts[0]["box"][2] if starts else 0
    rects = [(int(l[0]), int(l[1]), int(l[2]), int(l[3]), int(l[4]), int(l[5]), l[6:]) for l in lines]
    after = [r for r in rects if r[0] > clef_right]
    if not after:
        return out
    first = min(after, key=lambda r: r[0])
    height = max(1, first[3] - first[1])
    in_sign = [r for r in rects if first[0] - height <= r[0] <= first[0] + 1.2 * height]
    middles = sorted({r[4] for r in in_sign})
    near_start = first[0] - clef_right < 4.5 * height
    for r in rects:
        if r in in_sign:
            if not near_start:
                continue
            number = upper if r[4] == middles[0] and len(middles) > 1 else lower if len(middles) > 1 else None
            if number is None or number >= 10:
                continue
            out.append((number, r[5], r[6]))
        else:
            out.append((0, r[5], r[6]))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--recognize", required=True)
    ap.add_argument("--set", choices=["train", "judge"])
    ap.add_argument("--pages", action="store_true")
    ap.add_argument("--samples")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--list", action="store_true", help="print each strip's time signature as read")
    ap.add_argument("--no-samples", action="store_true", help="for a recogniser without --time-digit-samples")
    ap.add_argument("dirs", nargs="+")
    a = ap.parse_args()
    if a.pages:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            results = list(pool.map(lambda p: read_strip(a.recognize, p), a.dirs))
        rows = []
        for page, (starts, lines) in zip(a.dirs, results):
            width = int(subprocess.run(["identify", "-format", "%w", page], capture_output=True, text=True).stdout)
            rows += [f"train pages 0 0 " + " ".join(l[6:])
                     for l in lines if int(l[0]) > width // 5 and int(l[5]) == 0]
        print(f"{len(rows)} glyphs at barlines")
        if a.samples:
            with open(a.samples, "a") as f:
                f.write("\n".join(rows) + ("\n" if rows else ""))
        return 0
    strips = []
    for d in a.dirs:
        for line in open(os.path.join(d, "strips.txt")):
            if line.strip():
                name, font, upper, lower, dpi, variation = line.split()
                strips.append((os.path.join(d, name + ".tif"), name, font, int(upper), int(lower), variation))
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(lambda s: read_strip(a.recognize, s[0], not a.no_samples), strips))
    tally = defaultdict(lambda: [0, 0])
    variations = defaultdict(lambda: [0, 0])
    rows = []
    for (tif, name, font, upper, lower, variation), (starts, lines) in zip(strips, results):
        right = bool(starts) and starts[0].get("time") == upper * 256 + lower
        if a.list:
            read = starts[0].get("time", 0) if starts else -1
            print(f"{name} {upper}/{lower} read {read >> 8}/{read & 255} {'right' if right else 'wrong'}")
        tally[font][0] += 1
        tally[font][1] += right
        variations[variation][0] += 1
        variations[variation][1] += right
        part = a.set
        if part == "train" and int(name.rsplit("_", 1)[1]) % 5 == 4:
            part = "val"
        for number, rules, inputs in label(starts, lines, upper, lower):
            rows.append(f"{part} {font} {number} {rules} " + " ".join(inputs))
    for font, (n, right) in sorted(tally.items()):
        print(f"{font:12s} {right:4d} of {n:4d} time signatures read right ({right / n:.3f})")
    for v, (n, right) in sorted(variations.items()):
        print(f"  {v:12s} {right:4d} of {n:4d} ({right / n:.3f})")
    if a.samples:
        with open(a.samples, "a") as f:
            f.write("\n".join(rows) + ("\n" if rows else ""))


if __name__ == "__main__":
    sys.exit(main())
