#!/usr/bin/python3
"""Lyrics placed under their notes, per engraver: seeded songs engraved by LilyPond or abcm2ps
(`w:` lines), recognised by `recognize --symbols-json` with the options a user sets for them (text
on; "Lyrics Under Last Staff of Systems" where the voice is a system's only staff), each truth
syllable looked up in the chord column over its note.

  lyric_rates.py --recognize build/tools/recognize [--engraver lilypond|abcm2ps] [--pages N]
                 [--set tune|heldout|fresh|all] [--work DIR] [--jobs 3] [--misses]

A syllable is there when the column over its note (on the nearest voice staff) holds it in its
verse line, and right when its hyphen, extender line or none after it is marked too (as
tools/tests/recognize_song_pages_test.cpp counts). Pages are numbered from 1 per engraver; every
fourth page (4, 8, ...) is held out of any tuning (set heldout), the others are the tune set; the
fresh set is drawn from another seed and read once, at the end. Engraved pages are kept in DIR
(default /tmp/lyric_pages) and made again only when missing. Needs lilypond, abcm2ps and
ghostscript.
"""
import argparse
import concurrent.futures
import importlib.util
import json
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SONG = os.path.join(HERE, "..", "..", "ocr", "tests", "data", "song", "make_song_pages.py")
spec = importlib.util.spec_from_file_location("make_song_pages", SONG)
msp = importlib.util.module_from_spec(spec)
spec.loader.exec_module(msp)

SEEDS = {"tune": 7001, "heldout": 7001, "fresh": 9101}
ABC_PITCH = {"c'": "C", "d'": "D", "e'": "E", "f'": "F", "g'": "G", "a'": "A", "b'": "B", "c''": "c", "d''": "d",
             "e''": "e"}
A4_HEIGHT_PT = 841.89


def page_draw(rng, number):
    """A page's layout: staff size (LilyPond points), piano or voice alone (half the pages of
    the tune set and of the held-out one), verses, words."""
    size = rng.choice(msp.SIZES)
    piano = number * 5 % 7 % 2 == 1
    verses = rng.choice([1, 1, 2, 2, 3, 4])
    return size, piano, verses, rng.choice(msp.TITLES), rng.choice(msp.COMPOSERS), rng.choice(msp.TEMPOS)


def abc_song(rng, size, piano, verses, title, composer, tempo, per_line=4, shrink=1.0):
    """The abcm2ps source of a song: `per_line` measures a line, a `w:` line a verse under each; the
    source line of every music line of the voice."""
    measures = 16
    notes, held, sung, verse_text, per_note = msp.tune(rng, verses)
    coda = rng.randrange(4, measures - 4)
    scale = {16: 0.62, 18: 0.7, 20: 0.76, 22: 0.84}[size] * shrink
    vocal = rng.choice(["", "%%vocalfont Times-Roman 13", "%%vocalfont Helvetica 12"])
    head = ["X:1", "T:%s" % title, "C:%s" % composer, "%%pagewidth 21cm", "%%pageheight 29.7cm",
            "%%%%scale %.2f" % scale] + ([vocal] if vocal else []) + [ "%%leftmargin 1.8cm", "%%rightmargin 1.8cm", "M:4/4", "L:1/8",
            'Q:"%s"' % tempo]
    if piano:
        head.append("%%score 1 {2 | 3}")
    head += ["V:1", "V:2", "V:3 clef=bass"] if piano else []
    head.append("K:C")
    # Measures of the melody as note indexes.
    bars, beats, current = [], 0.0, []
    for k, (p, d) in enumerate(notes):
        current.append(k)
        beats += msp.UNITS[d]
        if beats >= 4:
            bars.append(current)
            current, beats = [], 0.0
    if current:
        bars.append(current)
    lines = list(head)
    voice_lines = []
    for first in range(0, len(bars), per_line):
        group = bars[first:first + per_line]
        music = "[V:1] " if piano else ""
        for m, bar in enumerate(group):
            for k in bar:
                p, d = notes[k]
                mark = ""
                if first + m == coda and k == bar[0]:
                    mark = '"^To Coda"'
                if k == len(notes) - 1:
                    mark = '"^D.C. al Fine"'
                music += mark + ABC_PITCH[p] + ("" if d == 8 else str(8 // d)) + " "
            music += "|]" if first + m == len(bars) - 1 else "| "
        lines.append(music.rstrip())
        voice_lines.append(len(lines))
        for v in range(verses):
            tokens = ""
            for bar in group:
                for k in bar:
                    syllable, link = per_note[k][v]
                    if k in held:
                        tokens += "_ "
                    else:
                        tokens += syllable + ("-" if link == "-" else " ")
            lines.append("w: " + tokens.rstrip())
        if piano:
            end = " |]" if first + len(group) == len(bars) else " |"
            right = " | ".join("[EG]4 [EG]4" if (first + m) % 2 else "[CEG]4 [CEG]4" for m in range(len(group)))
            lines.append("[V:2] " + right + end)
            lines.append("[V:3] " + " | ".join("G,,4 C,4" for _ in group) + end)
    return "\n".join(lines) + "\n", per_note, voice_lines


def abc_heads(ps_text, voice_lines):
    """Page pixels of the voice's note heads in source order: abcm2ps -A annotates every note
    (`%A N line column ...`) after drawing its head (`x y hd`), under translations and scales."""
    body = ps_text[ps_text.index("%%Page:"):]
    heads = []  # (line, column, x, y)
    state, stack, numbers, pending = [1.0, 0.0, 0.0], [], [], []
    for raw in body.splitlines():
        if raw.startswith("%A N"):
            parts = raw.split()
            line, column = int(parts[2]), int(parts[3])
            if line in voice_lines and pending:
                heads.append((line, column) + pending[-1])
            pending = []
            continue
        if raw.startswith("%"):
            continue
        text = re.sub(r"\{[^{}]*\}", " ", raw)
        text = re.sub(r"\([^()]*\)", " ", text)
        for token in text.split():
            try:
                numbers.append(float(token))
                continue
            except ValueError:
                pass
            if token == "dup" and numbers:
                numbers.append(numbers[-1])
                continue
            if token == "T" and len(numbers) >= 2:
                state[1] += state[0] * numbers[-2]
                state[2] += state[0] * numbers[-1]
            elif token == "scale" and len(numbers) >= 2:
                state[0] *= numbers[-1]
            elif token == "gsave":
                stack.append(list(state))
            elif token == "grestore" and stack:
                state = stack.pop()
            elif token in ("hd", "Hd", "HD", "HDD") and len(numbers) >= 2:
                x = state[1] + state[0] * numbers[-2]
                y = state[2] + state[0] * numbers[-1]
                pending.append((round(x / 72 * 300), round((A4_HEIGHT_PT - y) / 72 * 300)))
            numbers = []
    heads.sort()
    return [(x, y) for _, _, x, y in heads]


def make_page(engraver, number, seed, folder):
    """Engraves page `number` of the engraver's set into folder: NAME.tif and NAME.json."""
    name = "%s_%02d" % (engraver, number)
    tif, truth_path = os.path.join(folder, name + ".tif"), os.path.join(folder, name + ".json")
    if os.path.exists(tif) and os.path.exists(truth_path):
        return name
    rng = random.Random(seed * 1000 + number * 7 + (1 if engraver == "abcm2ps" else 0))
    size, piano, verses, title, composer, tempo = page_draw(rng, number)
    work = tempfile.mkdtemp()
    try:
        if engraver == "lilypond":
            text, per_note, first = msp.song(rng, size, piano, verses, title, composer, tempo)
            ly = os.path.join(work, name + ".ly")
            with open(ly, "w") as f:
                f.write(text)
            found = msp.engrave(ly, tif, first, len(per_note), size)
            heads = [found[k] for k in range(len(per_note))] if len(found) == len(per_note) else []
        else:
            # Four measures a line, fewer or a smaller scale where the syllables or the systems do
            # not fit.
            state = rng.getstate()
            for per_line, shrink in ((4, 1.0), (4, 0.9), (4, 0.8), (3, 1.0), (3, 0.9), (3, 0.8), (4, 0.7), (3, 0.7)):
                rng.setstate(state)
                text, per_note, voice_lines = abc_song(rng, size, piano, verses, title, composer, tempo, per_line,
                                                       shrink)
                abc, ps = os.path.join(work, name + ".abc"), os.path.join(work, name + ".ps")
                with open(abc, "w") as f:
                    f.write(text)
                run = subprocess.run(["abcm2ps", "-A", "-O", ps, abc], capture_output=True, text=True)
                ps_text = open(ps, encoding="latin-1").read() if run.returncode == 0 else ""
                if ps_text.count("%%Page:") == 1:
                    break
            if ps_text.count("%%Page:") != 1:
                sys.exit("%s: abcm2ps cannot set the song on one page" % name)
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg4", "-r300", "-sPAPERSIZE=a4",
                            "-dFIXEDMEDIA", "-sOutputFile=" + tif, ps], check=True)
            heads = abc_heads(ps_text, set(voice_lines))
        if len(heads) != len(per_note):
            sys.exit("%s: %d note heads found for %d notes" % (name, len(heads), len(per_note)))
    finally:
        subprocess.run(["rm", "-rf", work])
    truth = {"flags": "496" if piano else "C96", "size": size, "staves": 3 if piano else 1, "verses": verses,
             "title": title, "composer": composer, "tempo": tempo, "engraver": engraver,
             "notes": [{"x": heads[k][0], "y": heads[k][1], "verses": per_note[k]} for k in range(len(per_note))]}
    with open(truth_path, "w") as f:
        json.dump(truth, f, indent=1)
    return name


def column_at(voices, x, y):
    """The column under a note head: on the voice staff nearest it, the column whose x range
    (widened by 6 pixels) holds it, the nearest first."""
    best, staff = 1 << 30, None
    for s in voices:
        top, bottom = s["rect"][1], s["rect"][3]
        d = top - y if y < top else y - bottom if y > bottom else 0
        if d < best:
            best, staff = d, s
    if not staff:
        return None
    found, distance = None, 1 << 30
    for c in staff["columns"]:
        left, right = c["rect"][0], c["rect"][2]
        if x < left - 6 or x > right + 6:
            continue
        d = abs((left + right) // 2 - x)
        if d < distance:
            found, distance = c, d
    return found


def score_page(recognize, folder, name, misses):
    truth = json.load(open(os.path.join(folder, name + ".json")))
    run = subprocess.run([recognize, "--symbols-json", os.path.join(folder, name + ".tif"), "--flags", truth["flags"]],
                         capture_output=True, text=True, encoding="latin-1")
    if run.returncode != 0:
        return name, truth, 0, 0, 0, ["recognize failed: " + run.stderr[-300:]]
    dump = json.loads(run.stdout)
    voices = []
    for system in dump["systems"]:
        if not system["staves"]:
            continue
        staff = system["staves"][0]
        voices.append({"rect": staff["rect"],
                       "columns": [s for s in staff["symbols"] if s["kind"] == "column"]})
    notes = truth["notes"]
    total = there = right = 0
    lost = []
    for k, note in enumerate(notes):
        column = column_at(voices, note["x"], note["y"])
        for v, (syllable, link) in enumerate(note["verses"]):
            if not syllable:
                continue
            total += 1
            verses = column["verses"] if column else []
            read = verses[v][0].rstrip() if v < len(verses) else None
            if read != syllable:
                lost.append("note %d verse %d: '%s' read %s (column %s)" % (
                    k, v + 1, syllable, "'%s'" % read if read is not None else "nothing",
                    [t for t, _ in verses] if column else "none"))
                continue
            there += 1
            want = 14 if link == "-" else 13
            linked = verses[v][1] & 0x0F == want
            if link == "_":
                nxt = notes[k + 1]
                under = column_at(voices, nxt["x"], nxt["y"])
                under_verses = under["verses"] if under else []
                linked = linked and v < len(under_verses) and under_verses[v][1] & 0x0F == 15
            if linked:
                right += 1
            else:
                lost.append("note %d verse %d: '%s' link '%s' marked %d" % (k, v + 1, syllable, link,
                                                                          verses[v][1] & 0x0F))
    return name, truth, total, there, right, lost


def main():
    parser = argparse.ArgumentParser(description="Lyric placement rates per engraver.")
    parser.add_argument("--recognize", help="the recognize tool; without it the pages are only made")
    parser.add_argument("--engraver", choices=["lilypond", "abcm2ps"], action="append")
    parser.add_argument("--pages", type=int, default=16)
    parser.add_argument("--set", choices=["tune", "heldout", "fresh", "all"], default="tune")
    parser.add_argument("--work", default="/tmp/lyric_pages")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--misses", action="store_true")
    parser.add_argument("--folder", help="score the song pages of this folder (NAME.tif with NAME.json) instead")
    options = parser.parse_args()
    engravers = options.engraver or ["lilypond", "abcm2ps"]
    seed = SEEDS["fresh" if options.set == "fresh" else "tune"]
    folder = os.path.join(options.work, "fresh" if options.set == "fresh" else "set")
    os.makedirs(folder, exist_ok=True)
    numbers = range(1, options.pages + 1)
    if options.set == "tune":
        numbers = [n for n in numbers if n % 4]
    elif options.set == "heldout":
        numbers = [n for n in numbers if n % 4 == 0]
    jobs = [(e, n) for e in engravers for n in numbers]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        if options.folder:
            folder = options.folder
            names = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))
        else:
            names = list(pool.map(lambda job: make_page(job[0], job[1], seed, folder), jobs))
        if not options.recognize:
            return
        results = list(pool.map(lambda name: score_page(options.recognize, folder, name, options.misses), names))
    totals = {}
    print("page          staves verses syllables  there  right")
    for name, truth, total, there, right, lost in results:
        print("%-13s %6d %6d %9d %5.1f%% %5.1f%%" % (name, truth["staves"], truth["verses"], total,
                                                   100.0 * there / max(total, 1), 100.0 * right / max(total, 1)))
        if options.misses:
            for line in lost:
                print("    " + line)
        t = totals.setdefault(truth.get("engraver", "lilypond"), [0, 0, 0])
        t[0] += total
        t[1] += there
        t[2] += right
    for engraver, (total, there, right) in sorted(totals.items()):
        print("%-13s set %-7s %9d %5.1f%% %5.1f%%" % (engraver, options.set, total, 100.0 * there / max(total, 1),
                                                    100.0 * right / max(total, 1)))


if __name__ == "__main__":
    main()
