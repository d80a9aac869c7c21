#!/usr/bin/python3
"""The spelling cases of MIDI to score: chromatic lines in every key.

  midi_spelling_cases.py write OUTDIR        writes one NAME.mid per case (mido) and prints the names
  midi_spelling_cases.py compare SOURCE.mid RENDERED.mid
                                             compares the (onset, key) lists of the melodic notes
                                             (every channel but 10) in whole notes; exit 1 with the
                                             differences printed

Each case is a 3/4 song of twelve measures at 96 a quarter: a chromatic line of 36 quarters, up an
octave and a half and down again, in a key signature of -7 to 7; detached (each quarter sounds three
sixteenths) or legato (full quarters); format 0 (everything in one track) or format 1 (a tempo
track and a track for the line); with drums, a closed hi-hat on channel 10 struck between the notes
(in the last sixteenth of each quarter) in the line's own track."""
import os
import sys
from fractions import Fraction

import mido

DIVISION = 96  # ticks a quarter


def case_names():
    """Every shape (format, drums, detached) in E flat major; each other key with one shape in turn."""
    shapes = [(fmt, drums, detached) for fmt in (0, 1) for drums in (False, True) for detached in (False, True)]
    names = []
    for key in range(-7, 8):
        for n, (fmt, drums, detached) in enumerate(shapes):
            if key == -3 or n == (key + 7) % len(shapes):
                names.append("k%+d_f%d_%s_%s" % (key, fmt, "drums" if drums else "plain",
                                                "detached" if detached else "legato"))
    return names


def line_keys():
    up = [60 + i for i in range(19)]        # C4 to F#5
    return up + [78 - i for i in range(1, 18)]  # and down to A4: 36 quarters, no key struck twice running


def song(name):
    parts = name.split("_")
    key, fmt, drums, detached = int(parts[0][1:]), int(parts[1][1:]), parts[2] == "drums", parts[3] == "detached"
    timed = []  # (tick, order, message)
    sharps = "Cb Gb Db Ab Eb Bb F C G D A E B F# C#".split()
    timed.append((0, 0, mido.MetaMessage("key_signature", key=sharps[key + 7])))
    timed.append((0, 0, mido.MetaMessage("time_signature", numerator=3, denominator=4)))
    timed.append((0, 0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(96))))
    notes = []
    sounding = DIVISION * 3 // 4 if detached else DIVISION
    for i, k in enumerate(line_keys()):
        start = i * DIVISION
        notes.append((start, 2, mido.Message("note_on", channel=0, note=k, velocity=80)))
        notes.append((start + sounding, 1, mido.Message("note_on", channel=0, note=k, velocity=0)))
        if drums:
            hit = start + DIVISION * 3 // 4
            notes.append((hit, 2, mido.Message("note_on", channel=9, note=42, velocity=70)))
            notes.append((hit + DIVISION // 8, 1, mido.Message("note_on", channel=9, note=42, velocity=0)))
    tracks = [timed + notes] if fmt == 0 else [timed, notes]
    out = mido.MidiFile(type=fmt, ticks_per_beat=DIVISION)
    for events in tracks:
        track = mido.MidiTrack()
        now = 0
        for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
            track.append(message.copy(time=tick - now))
            now = tick
        end = 36 * DIVISION
        track.append(mido.MetaMessage("end_of_track", time=max(0, end - now)))
        out.tracks.append(track)
    return out


def melodic(path):
    """(onset in whole notes, key) of every note on a channel other than 10, sorted; a note that
    continues the same key where it ended (a tie) is not a new onset."""
    song = mido.MidiFile(path)
    whole = Fraction(4 * song.ticks_per_beat)
    onsets, ends = [], {}
    for track in song.tracks:
        now = 0
        for msg in track:
            now += msg.time
            if msg.type not in ("note_on", "note_off") or msg.channel == 9:
                continue
            at = Fraction(now) / whole
            if msg.type == "note_on" and msg.velocity > 0:
                if ends.get(msg.note) == at:
                    continue  # tied on
                onsets.append((at, msg.note))
            else:
                ends[msg.note] = at
    return sorted(onsets)


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        for name in case_names():
            song(name).save(os.path.join(argv[2], name + ".mid"))
            print(name)
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        source, rendered = melodic(argv[2]), melodic(argv[3])
        if source == rendered:
            return 0
        wrong = [(float(a[0]), a[1], b[1]) for a, b in zip(source, rendered) if a != b]
        print("%d source notes, %d rendered; first differences (whole notes, source key, rendered key): %s"
              % (len(source), len(rendered), wrong[:6]))
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
