#!/usr/bin/python3
"""Prints the notes of the track named "Drums" of a Standard MIDI File, one line each:
"<absolute tick> <channel from 1> <key> <velocity>", in the file's own ticks, after a first line
"division <ticks per quarter>". Prints "no Drums track" when there is none. Used by the tools' tests
with python3-mido."""
import sys

import mido


def main(path):
    song = mido.MidiFile(path)
    print("division %d" % song.ticks_per_beat)
    for track in song.tracks:
        if track.name != "Drums":
            continue
        now = 0
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                print("%d %d %d %d" % (now, message.channel + 1, message.note, message.velocity))
        return 0
    print("no Drums track")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
