#!/usr/bin/python3
"""The playback cases heard by LilyPond.

  lilypond_cases.py write CASES.txt OUTDIR   writes NAME.ly for every case and runs lilypond on it
                                             (only to regenerate the committed NAME.mid files)
  lilypond_cases.py compare OURS.mid THEIRS.mid
                                             decodes both files with mido and compares, per staff
                                             track, the (onset, key, duration) lists in whole notes
                                             (tied notes merged), the tempo and the time signatures;
                                             exit 1 with the differences printed
"""
import os
import re
import subprocess
import sys
from fractions import Fraction

KEYS = {0: "c", 1: "g", 2: "d", 3: "a", 4: "e", -1: "f", -2: "bes", -3: "es", -4: "as"}


def read_cases(path):
    cases, case = [], None
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            case = {"name": rest.strip(), "voices": []}
            cases.append(case)
        elif word == "voice":
            case["voices"].append(rest.strip())
        else:
            case[word] = rest.strip()
    return cases


def to_lilypond(case):
    def voice(text):
        text = re.sub(r"3\{", r"\\tuplet 3/2 {", text)
        return text.replace("|", "|\n")
    voices = case["voices"]
    body = voice(voices[0]) if len(voices) == 1 else \
        "<< { \\voiceOne " + voice(voices[0]) + " } \\new Voice { \\voiceTwo " + voice(voices[1]) + " } >>"
    key = int(case["key"])
    return ("\\version \"2.24.0\"\n\\score {\n  \\new Staff {\n    \\clef %s \\key %s \\major \\time %s "
            "\\tempo 4 = %s\n    %s\n  }\n  \\midi { }\n}\n" % (case["clef"], KEYS[key], case["time"], case["tempo"], body))


def write(cases_path, out):
    for case in read_cases(cases_path):
        ly = os.path.join(out, case["name"] + ".ly")
        with open(ly, "w", encoding="utf-8") as f:
            f.write(to_lilypond(case))
        subprocess.run(["lilypond", "-s", "-o", os.path.join(out, case["name"]), ly], check=True)
        if os.path.exists(os.path.join(out, case["name"] + ".midi")):
            os.replace(os.path.join(out, case["name"] + ".midi"), os.path.join(out, case["name"] + ".mid"))


def hearing(path, by_channel=False):
    """Per track with notes (per track and channel with by_channel): sorted (onset, key, duration);
    the tempi and time signatures."""
    import mido
    song = mido.MidiFile(path)
    whole = Fraction(4 * song.ticks_per_beat)
    tracks, tempi, meters = [], [], []
    for track in song.tracks:
        now, sounding, notes = 0, {}, {}
        for msg in track:
            now += msg.time
            at = Fraction(now) / whole
            if msg.type == "set_tempo":
                tempi.append((at, round(mido.tempo2bpm(msg.tempo))))
            elif msg.type == "time_signature":
                meters.append((at, msg.numerator, msg.denominator))
            elif msg.type == "note_on" and msg.velocity > 0:
                sounding.setdefault((msg.channel, msg.note), []).append(at)
            elif msg.type in ("note_on", "note_off"):
                starts = sounding.get((msg.channel, msg.note))
                if starts:
                    start = starts.pop(0)
                    notes.setdefault(msg.channel if by_channel else 0, []).append([start, msg.note, at - start])
        tracks.extend(merge_ties(staff) for staff in notes.values())
    return sorted(tracks), changes(tempi), changes(meters)


def merge_ties(notes):
    """[onset, key, duration] lists sorted, a note that starts where the same key ends continuing it
    (a tie)."""
    merged = []
    for n in sorted(notes):
        last = next((m for m in reversed(merged) if m[1] == n[1] and m[0] + m[2] == n[0]), None)
        if last is not None:
            last[2] += n[2]
        else:
            merged.append(n)
    return sorted(tuple(n) for n in merged)


def changes(events):
    """The events in time order that change the value: a restatement says nothing new."""
    out = []
    for event in sorted(set(events)):
        if not out or out[-1][1:] != event[1:]:
            out.append(event)
    return out


def compare(ours, theirs):
    a, b = hearing(ours), hearing(theirs)
    problems = []
    for name, x, y in zip(("notes", "tempi", "time signatures"), a, b):
        if x != y:
            problems.append("%s differ:\n  ours   %s\n  theirs %s" % (name, x, y))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
