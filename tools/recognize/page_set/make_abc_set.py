#!/usr/bin/python3
"""Writes pages of other engravers for the recognition page set: seeded ABC tunes engraved by
abcm2ps (its own music font) and by verovio (Bravura, Leipzig, Gootville), with the truth MIDI
written from the drawn notes themselves, and degraded copies of every page.

  make_abc_set.py [--seed N] [--count N] [--first N] OUTDIR
  make_abc_set.py [--seed N] --pages N,N,... OUTDIR

Page NN (from --first, or each of --pages) below 30 is engraved by abcm2ps when NN is even and by
verovio otherwise; from page 30 on the three engravers take turns by NN modulo 3: LilyPond
(make_page_set.py --wide) at 0, verovio at 1, abcm2ps at 2. verovio reads one-staff ABC only; the
piano and choir layouts go to abcm2ps. The rows of pages made before are kept. For each page it writes
NN.abc, NN.mid (the notes as played: pitch and onset, repeats none), NN.tif (1-bit, Group 4,
300 dpi) and the degraded copies NN_200.tif (200 dpi), NN_rot.tif (0.7 degrees), NN_noise.tif
(ImageMagick's impulse noise) and NN_blur.tif (blurred, then thresholded); and one line a page
into abc_pages.txt: name, engraver, font, staff size, layout, key, time, upbeat, and the page's part
of the set's split (split.txt: "held" pages are never used for tuning). Needs abcm2ps, ghostscript, ImageMagick, rsvg-convert, node with
verovio installed in ./verovio (npm ci there) and mido. Pages below 30 were made with the default
seed, pages from 30 on with --seed 198; the _noise copies differ at each run (unseeded noise).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
LETTERS = "CDEFGAB"
SEMITONES = [0, 2, 4, 5, 7, 9, 11]
SHARP_ORDER = "FCGDAEB"
KEY_NAMES = {-6: "Gb", -5: "Db", -4: "Ab", -3: "Eb", -2: "Bb", -1: "F", 0: "C", 1: "G", 2: "D", 3: "A", 4: "E",
             5: "B", 6: "F#"}
# Meter, its ABC text, sixteenths a measure, sixteenths a beat group.
METERS = [("2/4", 8, 4), ("3/4", 12, 4), ("4/4", 16, 4), ("6/8", 12, 6), ("9/8", 18, 6), ("C", 16, 4),
          ("C|", 16, 8)]
# Written range of each clef as diatonic steps from middle C, ledger lines included.
RANGES = {"treble": (-3, 13), "bass": (-15, 1), "alto": (-8, 7), "tenor": (-10, 5)}
FONTS = ["Bravura", "Leipzig", "Gootville"]


def abc_pitch(step):
    octave, letter = divmod(step, 7)
    name = LETTERS[letter]
    if octave >= 1:
        return name.lower() + "'" * (octave - 1)
    return name + "," * -octave


def midi_pitch(step, alter):
    octave, letter = divmod(step, 7)
    return 60 + 12 * octave + SEMITONES[letter] + alter


def key_alters(fifths):
    alters = {}
    for i in range(abs(fifths)):
        alters[(SHARP_ORDER if fifths > 0 else SHARP_ORDER[::-1])[i]] = 1 if fifths > 0 else -1
    return alters


class Staff:
    """One staff's ABC text and played notes (pitch, onset in quarter beats)."""

    def __init__(self, rng, clef, fifths, material, lengths_in_chords=False):
        self.rng, self.clef, self.material = rng, clef, material
        # verovio takes a chord's length from its notes, not from after the bracket.
        self.lengths_in_chords = lengths_in_chords
        self.key = key_alters(fifths)
        self.lo, self.hi = RANGES[clef]
        self.step = (self.lo + self.hi) // 2
        self.text, self.notes = [], []
        self.measure_alters = {}

    def next_step(self, ledger):
        lo, hi = (self.lo, self.hi) if ledger else (self.lo + 3, self.hi - 3)
        self.step = max(lo, min(hi, self.step + self.rng.choice([-3, -2, -1, -1, 1, 1, 2, 3, 0])))
        return self.step

    def written(self, step, alter):
        """The ABC of a pitch, with an accidental where the measure's state differs."""
        letter = LETTERS[step % 7]
        current = self.measure_alters.get(step, self.key.get(letter, 0))
        sign = ""
        if alter != current:
            sign = {-1: "_", 0: "=", 1: "^"}[alter]
            self.measure_alters[step] = alter
        return sign + abc_pitch(step)

    def pitch(self, long_note):
        step = self.next_step(long_note or self.rng.random() < 0.2)
        letter = LETTERS[step % 7]
        alter = self.key.get(letter, 0)
        if "accidentals" in self.material and self.rng.random() < 0.15:
            alter = self.rng.choice([a for a in (-1, 0, 1) if a != alter])
        return step, alter

    def event(self, units, onset, tie_ok=True):
        """One note, chord or rest of `units` sixteenths at `onset` (sixteenths)."""
        rng = self.rng
        if rng.random() < 0.1:
            self.text.append("z" + str(units))
            return
        step, alter = self.pitch(units >= 8)
        if "chords" in self.material and rng.random() < 0.25:
            steps = sorted({step, min(self.hi, step + 2), min(self.hi, step + 4)})
            parts = []
            for s in steps:
                a = alter if s == step else self.key.get(LETTERS[s % 7], 0)
                parts.append(self.written(s, a) + (str(units) if self.lengths_in_chords else ""))
                self.notes.append((midi_pitch(s, a), onset / 4))
            self.text.append("[" + "".join(parts) + "]" + ("" if self.lengths_in_chords else str(units)))
            return
        self.text.append(self.written(step, alter) + str(units))
        self.notes.append((midi_pitch(step, alter), onset / 4))

    def measure(self, units, group, onset):
        """Fills one measure of `units` sixteenths from `onset`, beamed by beat groups."""
        self.measure_alters = {}
        rng, pos = self.rng, 0
        if units == group * (units // group) and rng.random() < 0.12:
            self.event(units if units in (1, 2, 3, 4, 6, 8, 12, 16) else group, onset)
            pos = units if units in (1, 2, 3, 4, 6, 8, 12, 16) else group
        while pos < units:
            left = min(group - pos % group, units - pos)
            choice = rng.random()
            if left == group and group == 4 and "triplets" in self.material and choice < 0.1:
                # Three eighths in the time of two.
                self.text.append("(3")
                for k in range(3):
                    step, alter = self.pitch(False)
                    self.text.append(self.written(step, alter) + "2")
                    self.notes.append((midi_pitch(step, alter), (onset + pos + k * 4 / 3) / 4))
                self.text.append(" ")
                pos += 4
                continue
            if choice < 0.3 and units - pos >= 8 and pos % 4 == 0:
                d = 8 if units - pos < 12 or rng.random() < 0.6 else 12
                d = 16 if units - pos >= 16 and pos == 0 and rng.random() < 0.3 else d
            elif choice < 0.65 and left >= 4 and pos % 4 == 0:
                d = 4 if group == 4 or left < 6 or rng.random() < 0.5 else 6
            elif choice < 0.9 and left >= 2:
                d = 2
            else:
                d = 1
            self.event(d, onset + pos)
            pos += d
            # A space ends a beam: at each group's end, and now and then inside one (flags).
            if pos % group == 0 or d >= 4 or ("flags" in self.material and rng.random() < 0.4):
                self.text.append(" ")
        self.text.append("| ")


def engraver_of(index):
    if index < 30:
        return "abcm2ps" if index % 2 == 0 else "verovio"
    return ["lilypond", "verovio", "abcm2ps"][index % 3]


def held_out(index):
    """The split, fixed before any page from 30 on was recognised: every fourth of them is held out."""
    return index >= 30 and index % 4 == 0


def draw_page(rng, index):
    engraver = engraver_of(index)
    layout = rng.choice(["one", "one", "piano", "choir"]) if engraver == "abcm2ps" else "one"
    fifths = rng.randint(-6, 6)
    meter, units, group = rng.choice(METERS)
    upbeat = rng.choice([0, 0, 0, group // 2 if group % 2 == 0 else 0, group]) if units > group else 0
    size = rng.choice([14, 16, 18, 20, 22, 24, 26])
    material = {m for m in ["accidentals", "chords", "flags", "triplets"] if rng.random() < 0.5}
    if layout == "one":
        clefs = [rng.choice(["treble", "treble", "bass", "alto", "tenor"])]
    elif layout == "piano":
        clefs = ["treble", "bass"]
    else:
        clefs = ["treble", "treble", "tenor", "bass"]
    measures = {"one": rng.randint(12, 24), "piano": rng.randint(8, 12), "choir": rng.randint(6, 9)}[layout]
    staves = []
    for clef in clefs:
        staff = Staff(rng, clef, fifths, material - ({"chords"} if layout == "choir" else set()),
                      lengths_in_chords=engraver == "verovio")
        onset = 0
        if upbeat:
            staff.measure_alters = {}
            pos = 0
            while pos < upbeat:
                d = min(upbeat - pos, rng.choice([2, 4]))
                staff.event(d, pos)
                pos += d
            staff.text.append("| ")
            onset = upbeat
        for _ in range(measures):
            staff.measure(units, group, onset)
            onset += units
        staff.text[-1] = "|]"
        staves.append(staff)
    return {"engraver": engraver, "layout": layout, "fifths": fifths, "meter": meter, "units": units,
            "upbeat": upbeat, "size": size, "material": material, "clefs": clefs, "staves": staves,
            "font": rng.choice(FONTS) if engraver == "verovio" else "abcm2ps"}


def abc_text(page):
    lines = ["X:1", "T:", "M:" + page["meter"], "L:1/16", "%%continueall 1"]
    names = ["S", "A", "T", "B"][:len(page["staves"])]
    if page["layout"] == "piano":
        lines.append("%%score {R | L}")
        names = ["R", "L"]
    elif page["layout"] == "choir":
        lines.append("%%score [S A T B]")  # no bar between the staves: barlines stop at each staff
    lines.append("K:" + KEY_NAMES[page["fifths"]] + (" clef=" + page["clefs"][0] if len(page["staves"]) == 1 else ""))
    if len(page["staves"]) == 1:
        lines.append("".join(page["staves"][0].text))
    else:
        for name, clef in zip(names, page["clefs"]):
            lines.append(f"V:{name} clef={clef}")
        for name, staff in zip(names, page["staves"]):
            lines.append(f"[V:{name}] " + "".join(staff.text))
    return "\n".join(lines) + "\n"


def write_midi(page, path):
    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    meter = {"C": "4/4", "C|": "2/2"}.get(page["meter"], page["meter"])
    num, den = map(int, meter.split("/"))
    events = []
    if page["upbeat"]:
        # The upbeat is a measure of its own length, as it is written.
        events.append((0, 0, mido.MetaMessage("time_signature", numerator=page["upbeat"], denominator=16)))
    events.append((page["upbeat"] * 120, 0, mido.MetaMessage("time_signature", numerator=num, denominator=den)))
    for staff in page["staves"]:
        for pitch, onset in staff.notes:
            tick = round(onset * 480)
            events.append((tick, 2, mido.Message("note_on", note=pitch, velocity=80)))
            events.append((tick + 100, 1, mido.Message("note_off", note=pitch, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for tick, _, msg in events:
        track.append(msg.copy(time=tick - now))
        now = tick
    midi.save(path)


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def engrave(page, abc, tif, tmp):
    png = os.path.join(tmp, "page.png")
    if page["engraver"] == "abcm2ps":
        ps = os.path.join(tmp, "page.ps")
        with open(os.path.join(tmp, "fmt.fmt"), "w") as f:
            # abcm2ps's staff is 24 pt at scale 1.
            f.write(f"scale {page['size'] / 24:.3f}\npagewidth 21cm\npageheight 29.7cm\n")
        run(["abcm2ps", "-F", os.path.join(tmp, "fmt.fmt"), "-O", ps, abc])
        run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1", "-dLastPage=1", "-sDEVICE=pnggray",
             "-r300", "-sPAPERSIZE=a4", "-o", png, ps])
    else:
        svg = os.path.join(tmp, "page.svg")
        # verovio's staff is 7.2 mm (20.4 pt) at scale 100.
        run(["node", os.path.join(HERE, "verovio", "engrave.mjs"), abc, svg, page["font"],
             str(round(page["size"] / 20.4 * 100))])
        run(["rsvg-convert", "-w", "2480", "-h", "3508", "-b", "white", "-o", png, svg])
    run(["convert", png, "-threshold", "55%", "-type", "bilevel", "-density", "300", "-units", "PixelsPerInch",
         "-compress", "Group4", tif])


def degrade(tif, stem):
    common = ["-type", "bilevel", "-units", "PixelsPerInch", "-compress", "Group4"]
    run(["convert", tif, "-resize", "66.667%", "-threshold", "50%"] + common + ["-density", "200", stem + "_200.tif"])
    run(["convert", tif, "-background", "white", "-rotate", "0.7", "+repage", "-threshold", "50%"] + common +
        ["-density", "300", stem + "_rot.tif"])
    run(["convert", tif, "-attenuate", "0.5", "+noise", "Impulse", "-threshold", "50%"] + common +
        ["-density", "300", stem + "_noise.tif"])
    run(["convert", tif, "-blur", "0x1.2", "-threshold", "50%"] + common + ["-density", "300", stem + "_blur.tif"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=98)
    ap.add_argument("--count", type=int, default=28)
    ap.add_argument("--first", type=int, default=13)
    ap.add_argument("--pages", help="page numbers, comma-separated (instead of --first and --count)")
    ap.add_argument("outdir")
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    listing = os.path.join(a.outdir, "abc_pages.txt")
    rows = {}
    if os.path.exists(listing):
        for line in open(listing):
            if line.strip():
                rows[line.split()[0]] = line.rstrip("\n")
    numbers = [int(n) for n in a.pages.split(",")] if a.pages else range(a.first, a.first + a.count)
    for i in numbers:
        if engraver_of(i) == "lilypond":
            continue
        rng = random.Random(a.seed * 1000 + i)
        page = draw_page(rng, i)
        stem = os.path.join(a.outdir, f"page_{i:02d}")
        abc = stem + ".abc"
        with open(abc, "w") as f:
            f.write(abc_text(page))
        write_midi(page, stem + ".mid")
        with tempfile.TemporaryDirectory() as tmp:
            try:
                engrave(page, abc, stem + ".tif", tmp)
                degrade(stem + ".tif", stem)
            except subprocess.CalledProcessError as e:
                print(f"page_{i:02d}: {e}", file=sys.stderr)
                continue
        name = f"page_{i:02d}"
        rows[name] = (f"{name} {page['engraver']} {page['font']} {page['size']} {page['layout']} "
                      f"{page['fifths']} {page['meter']} {page['upbeat']} {'held' if held_out(i) else 'tune'}")
        print(rows[name])
    with open(listing, "w") as f:
        f.write("\n".join(rows[k] for k in sorted(rows)) + "\n")


if __name__ == "__main__":
    main()
