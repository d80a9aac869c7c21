#!/usr/bin/python3
"""Writes the recognition page set: seeded LilyPond pages engraved at 300 dpi.

  make_page_set.py [--seed N] [--count N] [--ly-only] [OUTDIR]
  make_page_set.py --wide [--seed N] [--ly-only] [--degrade] PAGE... [OUTDIR]

The first form writes pages 01 to N (seed 74); the degraded copies of pages 01-03 and 07-09 were
made from their TIFFs by make_abc_set.degrade. The second writes the named page numbers (each
drawn from seed * 1000 + its number) with a wider draw: staff sizes 14-26 pt, keys to six sharps
and flats, 9/8 as well, upbeats, string quartets with alto and tenor clefs and choirs whose tenor
sings from an octave treble clef; and with --degrade the degraded copies of make_abc_set.py. Its
rows go into wide_pages.txt (name, staff size, layout, staves, systems, measures, key, time,
upbeat in sixteenths).

Every page gets its own draw of staff size (16-26 pt), layout (one staff, piano, SATB), clefs,
key, time and material: beams, chords, accidentals, rests, ties, slurs, tuplets, dynamics,
hairpins, voltas and arpeggios. For page NN it writes page_NN.ly, page_NN.tif (1-bit, Group 4,
300 dpi) and page_NN.mid (LilyPond's MIDI with the repeats unfolded), and one line per page into
pages.txt: name, staff size, layout, staves, systems, measures. Standard library only; engraving
needs lilypond and ImageMagick's convert. The same seed always writes the same .ly files.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

KEYS = ["ces", "ges", "des", "aes", "ees", "bes", "f", "c", "g", "d", "a", "e", "b", "fis"]  # -7 .. +6
TIMES = [(2, 4), (3, 4), (4, 4), (4, 4), (6, 8), (2, 2), (3, 8)]
SIZES = [16, 18, 20, 22, 24, 26]
LETTERS = "cdefgab"
# The written range of each clef as diatonic steps from middle c (0).
RANGES = {"treble": (-2, 11), "bass": (-13, 1), "alto": (-7, 6), "tenor": (-9, 4), "treble_8": (-9, 4)}
DYNAMICS = ["pp", "p", "mp", "mf", "f", "ff", "sf"]


def pitch_name(step, alter):
    """LilyPond's absolute name of a diatonic step from middle c with an alteration."""
    octave, letter = divmod(step, 7)
    name = LETTERS[letter] + {-1: "es", 0: "", 1: "is"}[alter]
    octave += 1  # c' is middle c
    return name + ("'" * octave if octave > 0 else "," * -octave)


class Voice:
    """One staff's music: measures of events in sixteenths, drawn from the page's material."""

    def __init__(self, rng, clef, material, measure_units, unit_of_beat):
        self.rng, self.clef, self.material = rng, clef, material
        self.measure_units, self.beat = measure_units, unit_of_beat
        lo, hi = RANGES[clef]
        self.lo, self.hi = lo, hi
        self.step = (lo + hi) // 2

    def next_step(self):
        self.step = max(self.lo, min(self.hi, self.step + self.rng.choice([-3, -2, -1, -1, 1, 1, 2, 3, 0])))
        return self.step

    def note(self, chord_ok=True):
        m, rng = self.material, self.rng
        step = self.next_step()
        alter = rng.choice([-1, 1]) if "accidentals" in m and rng.random() < 0.15 else 0
        if chord_ok and "chords" in m and rng.random() < 0.25:
            steps = sorted({step, min(self.hi, step + 2), min(self.hi, step + 4)})
            return "<" + " ".join(pitch_name(s, alter if s == step else 0) for s in steps) + ">"
        return pitch_name(step, alter)

    def durations(self, units):
        """Splits a measure into note lengths (in sixteenths) that keep within the beats."""
        rng, out, pos = self.rng, [], 0
        pool = [16, 12, 8, 6, 4, 4, 2, 2] + ([2, 2, 1, 1] if "beams" in self.material else [])
        while pos < units:
            fits = [d for d in pool if pos + d <= units and
                    ((pos % self.beat) + d <= self.beat or (pos % self.beat == 0 and d % self.beat == 0))]
            d = rng.choice(fits) if fits else 1
            out.append(d)
            pos += d
        return out

    def durations_of(self, units):
        """An upbeat's notes: quarters and eighths that fill `units` sixteenths."""
        out = []
        while units > 0:
            d = 4 if units >= 4 and self.rng.random() < 0.6 else min(units, 2)
            out.append(d)
            units -= d
        return out

    def measure(self):
        rng, m = self.rng, self.material
        dyn = "\\" + rng.choice(DYNAMICS) if "dynamics" in m and rng.random() < 0.3 else ""
        words, units = [], self.measure_units
        if "tuplets" in m and self.beat == 4 and units >= 4 and rng.random() < 0.3:
            notes = [self.note(False) for _ in range(3)]
            words.append("\\tuplet 3/2 { %s8%s %s8 %s8 }" % (notes[0], dyn, notes[1], notes[2]))
            dyn, units = "", units - 4
        lengths = self.durations(units)
        hairpin = "hairpins" in m and len(lengths) >= 3 and rng.random() < 0.35
        slur_at, tie_pitch, last_note = None, None, None
        for i, d in enumerate(lengths):
            name = DURATIONS[d]
            if tie_pitch is None and "rests" in m and rng.random() < 0.12:
                words.append("r" + name)
                continue
            pitch = tie_pitch if tie_pitch is not None else self.note()
            tie_pitch = None
            word = pitch + name
            if dyn:
                word, dyn = word + dyn, ""
            if pitch.startswith("<") and "arpeggios" in m and rng.random() < 0.5:
                word += "\\arpeggio"
            if hairpin and i == 0:
                word += rng.choice(["\\<", "\\>"])
            if hairpin and i == len(lengths) - 1:
                word += "\\!"
            if slur_at is None and "slurs" in m and i + 2 < len(lengths) and rng.random() < 0.3:
                word += "("
                slur_at = len(words)
            elif slur_at is not None and slur_at >= 0 and rng.random() < 0.5:
                word += ")"
                slur_at = -1
            if "ties" in m and not pitch.startswith("<") and i + 1 < len(lengths) and rng.random() < 0.12:
                word += "~"
                tie_pitch = pitch
            last_note = len(words)
            words.append(word)
        if slur_at is not None and slur_at >= 0:
            if last_note is not None and last_note > slur_at:
                words[last_note] += ")"
            else:
                words[slur_at] = words[slur_at].replace("(", "")
        return " ".join(words)


DURATIONS = {16: "1", 12: "2.", 8: "2", 6: "4.", 4: "4", 3: "8.", 2: "8", 1: "16"}


def page(rng, index, wide=False):
    size = rng.choice(SIZES + [14] if wide else SIZES)
    if wide:
        layout = rng.choice(["single", "piano", "satb", "quartet"])
    else:
        layout = ["single", "single", "piano", "piano", "satb"][index % 5] if index < 10 else rng.choice(["single", "piano", "satb"])
    key = rng.randint(-6, 6) if wide else rng.randint(-4, 4)
    num, den = rng.choice(TIMES + [(9, 8)] if wide else TIMES)
    material = {"beams", "accidentals", "rests", "ties", "slurs", "dynamics", "hairpins"}
    for extra, p in (("chords", 0.6), ("tuplets", 0.4), ("voltas", 0.35), ("arpeggios", 0.4)):
        if rng.random() < p:
            material.add(extra)
    units = num * 16 // den
    beat = 6 if den == 8 and num % 3 == 0 and num > 3 else (2 if den == 8 else 16 // den)
    per_line = {"single": 4, "piano": 3, "satb": 3, "quartet": 3}[layout]
    lines = {"single": 5, "piano": 4, "satb": 3, "quartet": 3}[layout]
    measures = per_line * lines
    if layout == "single":
        clefs = [rng.choice(["treble", "treble", "bass", "alto"] + (["tenor", "treble_8"] if wide else []))]
    elif layout == "piano":
        clefs = ["treble", "bass"]
    elif layout == "quartet":
        clefs = ["treble", "treble", "alto", rng.choice(["bass", "tenor"])]
    elif wide:
        clefs = ["treble", "treble", "treble_8", "bass"]
    else:
        clefs = ["treble", "treble", "tenor" if rng.random() < 0.3 else "bass", "bass"]
    # An upbeat of one beat or half a measure's beat group, drawn for the wide pages only.
    upbeat = rng.choice([0, 0, beat, beat // 2 if beat == 4 else 0]) if wide and units > beat else 0
    voices = []
    for clef in clefs:
        v = Voice(rng, clef, material if clef == clefs[0] or layout == "piano" else material - {"chords", "arpeggios"},
                  units, beat)
        bars = []
        if upbeat:
            bars.append(" ".join(v.note(False) + DURATIONS[d] for d in v.durations_of(upbeat)))
        for _ in range(measures):
            bars.append(v.measure())
        voices.append(bars)
    volta = "voltas" in material and measures >= 8
    return {"size": size, "layout": layout, "key": key, "time": (num, den), "clefs": clefs, "voices": voices,
            "per_line": per_line, "measures": measures, "volta": volta, "material": sorted(material),
            "upbeat": upbeat}


def staff_music(p, v):
    bars = p["voices"][v]
    per = p["per_line"]
    num, den = p["time"]
    clef = '"%s"' % p["clefs"][v] if "_" in p["clefs"][v] else p["clefs"][v]
    head = "\\clef %s \\key %s \\major \\time %d/%d " % (clef, KEYS[p["key"] + 7], num, den)
    if p.get("upbeat"):
        head += "\\partial 16*%d %s | " % (p["upbeat"], bars[0])
        bars = bars[1:]
    chunks = []
    for i, bar in enumerate(bars):
        chunks.append(bar + " |")
        if (i + 1) % per == 0 and i + 1 < len(bars):
            chunks.append("\\break")
    if p["volta"]:
        # Measures 2-4 repeat with two endings of one measure each (the measure count stays).
        body = " ".join(chunks[:2]) + " \\repeat volta 2 { " + " ".join(chunks[2:6]) + " } \\alternative { { " + \
            chunks[6] + " } { " + chunks[7] + " } } " + " ".join(chunks[8:])
    else:
        body = " ".join(chunks)
    return head + body + ' \\bar "|."'


def to_lilypond(p, name, seed):
    staves = []
    for v in range(len(p["clefs"])):
        staves.append("    \\new Staff { %s }" % staff_music(p, v))
    group = {"single": "", "piano": "PianoStaff", "satb": "ChoirStaff", "quartet": "StaffGroup"}[p["layout"]]
    music = "\n".join(staves)
    if group:
        music = "  \\new %s <<\n%s\n  >>" % (group, music)
    else:
        music = "  <<\n%s\n  >>" % music
    return ("\\version \"2.24.0\"\n"
            "%% %s of the recognition page set (seed %d): %s, %s\n"
            "#(set-global-staff-size %d)\n"
            "\\header { tagline = ##f }\n"
            "\\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }\n"
            "music = {\n%s\n}\n"
            "\\score { \\music \\layout { } }\n"
            "\\score { \\unfoldRepeats \\music \\midi { \\tempo 4 = 60 } }\n") % (
                name, seed, p["layout"], " ".join(p["material"]), p["size"], music)


def engrave(ly, out_dir, name):
    tmp = tempfile.mkdtemp()
    try:
        subprocess.run(["lilypond", "-s", "-dresolution=300", "--png", "-dpixmap-format=pnggray", "-o",
                        os.path.join(tmp, name), ly], check=True)
        png = os.path.join(tmp, name + ".png")
        if not os.path.exists(png):
            sys.exit("%s does not fit one page" % name)
        subprocess.run(["convert", png, "-threshold", "50%", "-type", "bilevel", "-units", "PixelsPerInch",
                        "-density", "300", "-compress", "Group4", os.path.join(out_dir, name + ".tif")], check=True)
        shutil.copy(os.path.join(tmp, name + ".midi"), os.path.join(out_dir, name + ".mid"))
    finally:
        shutil.rmtree(tmp)


def main(argv):
    seed, count, ly_only, out = 74, 12, False, os.path.dirname(os.path.abspath(__file__))
    wide, degrade, numbers = False, False, []
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--seed":
            seed = int(args.pop(0))
        elif a == "--count":
            count = int(args.pop(0))
        elif a == "--ly-only":
            ly_only = True
        elif a == "--wide":
            wide = True
        elif a == "--degrade":
            degrade = True
        elif a.isdigit():
            numbers.append(int(a))
        else:
            out = a
    if wide:
        return make_wide(seed, numbers, ly_only, degrade, out)
    rng = random.Random(seed)
    manifest = []
    for i in range(count):
        name = "page_%02d" % (i + 1)
        p = page(rng, i)
        ly = os.path.join(out, name + ".ly")
        with open(ly, "w", encoding="utf-8") as f:
            f.write(to_lilypond(p, name, seed))
        if not ly_only:
            engrave(ly, out, name)
        systems = -(-p["measures"] // p["per_line"])
        manifest.append("%s %d %s %d %d %d" % (name, p["size"], p["layout"], len(p["clefs"]), systems, p["measures"]))
    with open(os.path.join(out, "pages.txt"), "w", encoding="utf-8") as f:
        f.write("# name staff-size layout staves-per-system systems measures\n" + "\n".join(manifest) + "\n")


def make_wide(seed, numbers, ly_only, degrade, out):
    """The wide draw's pages by number; their rows merged into wide_pages.txt."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from make_abc_set import degrade as degraded_copies
    listing = os.path.join(out, "wide_pages.txt")
    rows = {}
    if os.path.exists(listing):
        for line in open(listing, encoding="utf-8"):
            if line.strip() and not line.startswith("#"):
                rows[line.split()[0]] = line.rstrip("\n")
    for n in numbers:
        name = "page_%02d" % n
        p = page(random.Random(seed * 1000 + n), n, wide=True)
        ly = os.path.join(out, name + ".ly")
        with open(ly, "w", encoding="utf-8") as f:
            f.write(to_lilypond(p, name, seed * 1000 + n))
        if not ly_only:
            engrave(ly, out, name)
            if degrade:
                degraded_copies(os.path.join(out, name + ".tif"), os.path.join(out, name))
        systems = -(-p["measures"] // p["per_line"])
        rows[name] = "%s %d %s %d %d %d %d %d/%d %d" % (name, p["size"], p["layout"], len(p["clefs"]), systems,
                                                       p["measures"], p["key"], p["time"][0], p["time"][1], p["upbeat"])
        print(rows[name])
    with open(listing, "w", encoding="utf-8") as f:
        f.write("# name staff-size layout staves-per-system systems measures key time upbeat\n" +
                "\n".join(rows[k] for k in sorted(rows)) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
