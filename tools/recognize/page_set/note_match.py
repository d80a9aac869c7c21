#!/usr/bin/python3
"""Compares a recognised page with the music it was engraved from.

  note_match.py OURS.mid THEIRS.mid [DUMP.txt]
  note_match.py --dump DUMP.txt

OURS.mid is the recognised score played by `enfdump --midi`, THEIRS.mid LilyPond's MIDI of the
page. Both are read with mido into (onset in beats, pitch) lists, every track merged, drums left
out, sorted by onset and pitch. Notes are matched in order (the longest common sequence) where the
pitches are equal and the onsets lie within WINDOW beats of each other, so that one misread
duration does not lose every later note; `in_time` counts the matches whose onsets agree within a
sixteenth, `on_time` those closer than half a sixteenth (a note a sixteenth early or late is in
time but not on time). DUMP.txt, the text dump of the recognised ENF file (`enfdump FILE`), gives
the staves, systems and measures found (barlines of each system's top staff but the opening one).

Prints one JSON object: ours, theirs, matched, in_time, on_time, precision, recall, and with a dump
staves, systems, measures.
"""
import json
import sys

import mido

WINDOW = 8.0


def read_notes(path):
    mid = mido.MidiFile(path)
    beat = float(mid.ticks_per_beat)
    out = []
    for track in mid.tracks:
        t = 0
        for msg in track:
            t += msg.time
            if msg.type == "note_on" and msg.velocity > 0 and msg.channel != 9:
                out.append((t / beat, msg.note))
    out.sort()
    return out


def match(ours, theirs):
    """The longest in-order matching; returns the matched pairs' onset differences."""
    n, m = len(ours), len(theirs)
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        row, below = best[i], best[i + 1]
        oi, pi = ours[i]
        for j in range(m - 1, -1, -1):
            tj, pj = theirs[j]
            v = max(below[j], row[j + 1])
            if pi == pj and abs(oi - tj) <= WINDOW:
                v = max(v, below[j + 1] + 1)
            row[j] = v
    pairs, i, j = [], 0, 0
    while i < n and j < m:
        oi, pi = ours[i]
        tj, pj = theirs[j]
        if pi == pj and abs(oi - tj) <= WINDOW and best[i][j] == best[i + 1][j + 1] + 1:
            pairs.append(oi - tj)
            i, j = i + 1, j + 1
        elif best[i + 1][j] >= best[i][j + 1]:
            i += 1
        else:
            j += 1
    return pairs


def read_dump(path):
    staves = systems = measures = 0
    top = False
    for line in open(path, encoding="utf-8", errors="replace"):
        words = line.split()
        if not words:
            continue
        if words[0] == "system" and len(words) >= 4:
            systems += 1
            staves += int(words[3])
        elif words[0] == "staff":
            top = words[1] == "0"
        elif top and "barl" in words and "rect" in words:
            # A barline at the staff's start (the system's opening line) ends no measure.
            left = int(words[words.index("rect") + 1].strip("(").split(",")[0])
            measures += left > 10
    return staves, systems, measures


def main(argv):
    if len(argv) == 2 and argv[0] == "--dump":
        staves, systems, measures = read_dump(argv[1])
        print(json.dumps({"staves": staves, "systems": systems, "measures": measures}))
        return
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    ours, theirs = read_notes(argv[0]), read_notes(argv[1])
    pairs = match(ours, theirs)
    result = {
        "ours": len(ours),
        "theirs": len(theirs),
        "matched": len(pairs),
        "in_time": sum(1 for d in pairs if abs(d) <= 0.25),
        "on_time": sum(1 for d in pairs if abs(d) < 0.125),
        "precision": round(len(pairs) / len(ours), 4) if ours else 0.0,
        "recall": round(len(pairs) / len(theirs), 4) if theirs else 0.0,
    }
    if len(argv) == 3:
        result["staves"], result["systems"], result["measures"] = read_dump(argv[2])
    print(json.dumps(result))


if __name__ == "__main__":
    main(sys.argv[1:])
