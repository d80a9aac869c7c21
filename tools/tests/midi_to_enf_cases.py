#!/usr/bin/python3
"""midi_to_enf_cases.py compare SOURCE.mid RENDERED.mid [--by-channel]

Compares a MIDI file with the song rendered from the score it was converted into: per staff (per
track of the source, or per channel with --by-channel) the sorted (onset, key, duration) lists in
whole notes, notes that continue the same key merged (ties); the tempi and time signatures that
change anything. Prints the differences and exits 1 when there are any."""
import sys
from fractions import Fraction

import mido

from lilypond_cases import changes, merge_ties


def hearing(path, by_channel):
    song = mido.MidiFile(path)
    whole = Fraction(4 * song.ticks_per_beat)
    staves, tempi, meters = {}, [], []
    for number, track in enumerate(song.tracks):
        now, sounding = 0, {}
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
                    staff = (number, msg.channel) if by_channel else number
                    staves.setdefault(staff, []).append([start, msg.note, at - start])
    return sorted(merge_ties(notes) for notes in staves.values()), changes(tempi), changes(meters)


def main(argv):
    if len(argv) not in (4, 5) or argv[1] != "compare" or (len(argv) == 5 and argv[4] != "--by-channel"):
        print(__doc__, file=sys.stderr)
        return 2
    by_channel = len(argv) == 5
    source, rendered = hearing(argv[2], by_channel), hearing(argv[3], False)
    problems = 0
    for name, x, y in zip(("notes", "tempi", "time signatures"), source, rendered):
        if x != y:
            print("%s differ:\n  source   %s\n  rendered %s" % (name, x, y))
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
