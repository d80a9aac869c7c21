#!/usr/bin/python3
"""Writes the song pages of the text placement: seeded LilyPond songs engraved at 300 dpi.

  make_song_pages.py [--seed N] [--ly-only] [OUTDIR]

Every page gets its own draw of staff size (16-22 pt), layout (voice alone, or voice and piano),
one or two verses (four on the last page, which the benchmark times), tempo word, title and
composer, with "To Coda" over one measure and "D.C. al Fine" over the last. Syllables are joined
by hyphens and some are held over further notes with extender lines. For page NN it writes
song_NN.ly, song_NN.tif (1-bit, Group 4, A4 at 300 dpi) and song_NN.json, the truth:

  {"flags": recognition flags to read it with (hex), "size": staff size, "staves": staves a system,
   "verses": verses,
   "title", "composer", "tempo": tempo word, "repeats": [repeat words],
   "notes": [{"x", "y": the note head's centre in page pixels,
              "verses": [[syllable, link], ...]}]}  one entry a verse, "" for no syllable;
  link "-" a hyphen to the next syllable, "_" an extender line from the syllable, "~" a note under
  an extender, "" none.

Standard library only; engraving needs lilypond and ghostscript. The same seed always writes the
same .ly files.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SIZES = [16, 18, 20, 22]
TEMPOS = ["Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto"]
TITLES = ["Evening Song", "The River", "Morning Light", "Over the Hills", "Winter Carol", "A Summer Day",
          "The Lark", "Harvest Home"]
COMPOSERS = ["Traditional", "A. Martin", "J. Brown", "E. Lewis", "M. Clarke"]
# Words of the verses with their syllables.
WORDS = ["sing", "the", "morn-ing", "light", "o-ver", "val-ley", "and", "hill", "gen-tle", "riv-er", "flows",
         "hap-py", "hearts", "a-way", "we", "will", "go", "home", "a-gain", "sun-shine", "on", "gold-en",
         "fields", "qui-et", "birds", "are", "still", "ev-er", "more", "bright", "moun-tain", "de-light",
         "beau-ti-ful", "dream-ing", "of", "you", "far", "through", "sil-ver", "riv-ers", "to", "me"]
NOTES = ["c'", "d'", "e'", "f'", "g'", "a'", "b'", "c''", "d''", "e''"]
# Measures of quarter beats: a measure pattern of four beats.
RHYTHMS = [[4, 4, 4, 4], [4, 4, 2], [2, 4, 4], [4, 4, 4, 4], [8, 8, 4, 4, 4], [4, 8, 8, 4, 4], [2, 2]]
UNITS = {1: 4, 2: 2, 4: 1, 8: 0.5}
PAGES = [  # staff size, piano, verses
    (20, False, 1), (16, True, 2), (22, False, 2), (18, True, 1), (20, True, 2), (18, False, 4)]


def syllables(rng, count):
    """`count` syllables of whole words, each with its link ("-" when a hyphen follows)."""
    out = []
    while len(out) < count:
        parts = rng.choice(WORDS).split("-")
        if len(out) + len(parts) > count:
            continue
        for i, p in enumerate(parts):
            out.append([p, "-" if i + 1 < len(parts) else ""])
    return out


def tune(rng, verses):
    """A melody of 16 measures with its verses: notes (pitch, duration), the held notes, the sung
    notes, the verses' syllables and per note and verse its syllable and link."""
    measures = 16
    notes = []  # (pitch, duration)
    pitch = 4
    for m in range(measures):
        rhythm = [1] if m == measures - 1 else rng.choice(RHYTHMS)
        for d in rhythm:
            pitch = max(0, min(len(NOTES) - 1, pitch + rng.choice([-2, -1, -1, 0, 1, 1, 2])))
            notes.append((NOTES[pitch], d))
    # Melismas: some syllables are held over the next one or two notes (none over a measure's end
    # is needed: the extender line simply runs on).
    held = set()
    i = 2
    while i < len(notes) - 3:
        if rng.random() < 0.12:
            span = rng.choice([1, 1, 2])
            held.update(range(i + 1, i + 1 + span))
            i += span + 2
        i += 1
    sung = [k for k in range(len(notes)) if k not in held]
    # Words end where a syllable is held, so that its extender line follows a word's end.
    ends = [j + 1 for j, k in enumerate(sung) if k + 1 in held] + [len(sung)]
    verse_text = []
    for _ in range(verses):
        text, start = [], 0
        for end in ends:
            text += syllables(rng, end - start)
            start = end
        text[-1][0] += "."
        verse_text.append(text)
    # Per note and verse: syllable and link.
    per_note = [[["", ""] for _ in range(verses)] for _ in notes]
    for v in range(verses):
        for j, k in enumerate(sung):
            per_note[k][v] = list(verse_text[v][j])
            if k + 1 in held:
                per_note[k][v][1] = "_"
        for k in held:
            per_note[k][v] = ["", "~"]
    return notes, held, sung, verse_text, per_note


def song(rng, size, piano, verses, title, composer, tempo):
    measures = 16
    notes, held, sung, verse_text, per_note = tune(rng, verses)
    # The LilyPond source: one note a line, so that a note head's link names its note.
    lines = ['\\version "2.24.0"', '#(set-default-paper-size "a4")', "#(set-global-staff-size %d)" % size,
             '\\header { title = "%s" composer = "%s" tagline = ##f }' % (title, composer),
             '\\paper { indent = 0 }', "melody = {", '  \\clef treble \\key c \\major \\time 4/4 \\tempo "%s"' % tempo]
    first_note_line = len(lines) + 1
    coda = rng.randrange(4, measures - 4)
    beats, measure = 0.0, 0
    for k, (p, d) in enumerate(notes):
        mark = ""
        if measure == coda and beats == 0:
            mark = ' ^\\markup "To Coda"'
        if k == len(notes) - 1:
            mark = ' ^\\markup \\italic "D.C. al Fine"'
        lines.append("  %s%d%s" % (p, d, mark))
        beats += UNITS[d]
        if beats >= 4:
            beats, measure = 0.0, measure + 1
    lines.append('  \\bar "|."')
    lines.append("}")
    for v in range(verses):
        words = []
        for j, k in enumerate(sung):
            text, link = verse_text[v][j]
            words.append('"%s"' % text if "." in text or "," in text else text)
            if link == "-":
                words.append("--")
            if k + 1 in held:
                words.append("__")
                n = 1
                while k + 1 + n in held:
                    n += 1
                words.extend(["_"] * n)
        lines.append("verse%s = \\lyricmode { %s }" % ("ABCD"[v], " ".join(words)))
    voice = '\\new Staff \\new Voice = "v" { \\melody }'
    lyrics = " ".join('\\new Lyrics \\lyricsto "v" { \\verse%s }' % "ABCD"[v] for v in range(verses))
    accompaniment = ""
    if piano:
        right = " ".join("<%s %s>2" % ("e'", "g'") if m % 2 else "<c' e' g'>2" for m in range(measures * 2))
        left = " ".join("c2" if m % 2 else "g,2" for m in range(measures * 2))
        accompaniment = ('\\new PianoStaff << \\new Staff { \\clef treble %s } \\new Staff { \\clef bass %s } >>'
                         % (right, left))
    lines.append("\\score { << %s %s %s >> \\layout { } }" % (voice, lyrics, accompaniment))
    return "\n".join(lines) + "\n", per_note, first_note_line


def note_heads(pdf_path, first_line, count, size):
    """Page pixels of the head of each note: the point-and-click link of the PDF whose source line
    names the note and whose rectangle has a note head's size (a staff space high, one to two
    wide; stems, flags and beams are other shapes)."""
    pdf = open(pdf_path, "rb").read()
    media = [float(v) for v in re.search(rb"/MediaBox \[([^\]]+)\]", pdf).group(1).split()]
    space = size / 4.0  # points
    heads = {}
    for rect, line in re.findall(rb"/Rect \[([^\]]+)\][^>]*?/URI\s*\(textedit://[^)]*?:(\d+):\d+:\d+\)", pdf):
        k = int(line) - first_line
        x0, y0, x1, y1 = (float(v) for v in rect.split())
        if not 0 <= k < count or k in heads:
            continue
        if not (0.9 * space < x1 - x0 < 2.0 * space and 0.7 * space < y1 - y0 < 1.4 * space):
            continue
        heads[k] = (round((x0 + x1) / 2 / 72 * 300), round((media[3] - (y0 + y1) / 2) / 72 * 300))
    return heads


def engrave(ly, tif, first, count, size):
    """Engraves the LilyPond file into a 300-dpi Group 4 TIFF file; the note heads found."""
    name = os.path.splitext(os.path.basename(ly))[0]
    work = tempfile.mkdtemp()
    try:
        shutil.copy(ly, os.path.join(work, name + ".ly"))
        subprocess.run(["lilypond", "--pdf", "-dpoint-and-click", "-o", name, name + ".ly"], cwd=work, check=True,
                       capture_output=True)
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg4", "-r300", "-sPAPERSIZE=a4",
                        "-dFIXEDMEDIA", "-dPDFFitPage", "-sOutputFile=" + tif, os.path.join(work, name + ".pdf")],
                       check=True)
        return note_heads(os.path.join(work, name + ".pdf"), first, count, size)
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser(description="Writes the song pages of the text placement.")
    parser.add_argument("--seed", type=int, default=105)
    parser.add_argument("--ly-only", action="store_true", help="write the .ly files only")
    parser.add_argument("outdir", nargs="?", default=os.path.dirname(os.path.abspath(__file__)))
    options = parser.parse_args()
    seed, ly_only, out = options.seed, options.ly_only, options.outdir
    rng = random.Random(seed)
    titles = rng.sample(TITLES, len(PAGES))
    for n, (size, piano, verses) in enumerate(PAGES, 1):
        name = "song_%02d" % n
        composer, tempo = rng.choice(COMPOSERS), rng.choice(TEMPOS)
        text, per_note, first = song(rng, size, piano, verses, titles[n - 1], composer, tempo)
        ly = os.path.join(out, name + ".ly")
        with open(ly, "w") as f:
            f.write(text)
        if ly_only:
            continue
        heads = engrave(ly, os.path.join(out, name + ".tif"), first, len(per_note), size)
        if len(heads) != len(per_note):
            sys.exit("%s: %d note heads found for %d notes" % (name, len(heads), len(per_note)))
        truth = {"flags": "496" if piano else "C96", "size": size, "staves": 3 if piano else 1, "verses": verses,
                 "title": titles[n - 1],
                 "composer": composer, "tempo": tempo, "repeats": ["To Coda", "D.C. al Fine"],
                 "notes": [{"x": heads[k][0], "y": heads[k][1], "verses": per_note[k]} for k in range(len(per_note))]}
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(truth, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
