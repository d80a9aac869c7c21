#!/usr/bin/python3
"""midi_to_enf_cases.py compare SOURCE.mid RENDERED.mid [--by-channel]

Compares a MIDI file with the song rendered from the score it was converted into: per staff (per
track of the source, or per channel with --by-channel) the sorted (onset, key, duration) lists in
whole notes, notes that continue the same key merged (ties); the tempi and time signatures that
change anything. Prints the differences and exits 1 when there are any."""
import sys

from lilypond_cases import hearing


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
