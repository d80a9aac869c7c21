#!/usr/bin/python3
"""Prints the notes of a Standard MIDI File, one line each, in start order:
"<start tick> <end tick> <channel from 1> <key>", after a first line "division <ticks per quarter>";
then a line "unmatched off <tick> <channel> <key>" for each note-off without a sounding note and
"unmatched on <tick> <channel> <key>" for each note never ended. Used by the tools' tests with
python3-mido."""
import sys

import mido


def main(path):
    song = mido.MidiFile(path)
    print("division %d" % song.ticks_per_beat)
    notes, problems = [], []
    for track in song.tracks:
        now = 0
        sounding = {}
        for message in track:
            now += message.time
            if message.type not in ("note_on", "note_off"):
                continue
            key = (message.channel + 1, message.note)
            if message.type == "note_on" and message.velocity > 0:
                sounding.setdefault(key, []).append(now)
            elif sounding.get(key):
                notes.append((sounding[key].pop(0), now, key[0], key[1]))
            else:
                problems.append("unmatched off %d %d %d" % (now, key[0], key[1]))
        for key, starts in sounding.items():
            for start in starts:
                problems.append("unmatched on %d %d %d" % (start, key[0], key[1]))
    for note in sorted(notes):
        print("%d %d %d %d" % note)
    for line in problems:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
