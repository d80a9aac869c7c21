#!/usr/bin/python3
"""midi_shift.py REF.mid FILE.mid:SHIFT ...

Checks with mido that each FILE sounds REF moved by SHIFT semitones: the same notes (track, channel,
onset tick, duration) in the same number, each key SHIFT higher. Prints "FILE ok COUNT" or
"FILE differs: ..." per file; the exit code is 1 when any differs.
"""
import sys

import mido


def notes(path):
    """Per track, the sorted (onset, channel, key, duration) of every sounded note."""
    song = mido.MidiFile(path)
    out = []
    for index, track in enumerate(song.tracks):
        now, sounding = 0, {}
        for msg in track:
            now += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                sounding.setdefault((msg.channel, msg.note), []).append(now)
            elif msg.type in ("note_on", "note_off"):
                starts = sounding.get((msg.channel, msg.note))
                if starts:
                    start = starts.pop(0)
                    out.append((index, start, msg.channel, msg.note, now - start))
    return sorted(out)


def main(argv):
    reference = notes(argv[1])
    failed = False
    for arg in argv[2:]:
        path, shift = arg.rsplit(":", 1)
        expected = sorted((t, at, ch, key + int(shift), length) for t, at, ch, key, length in reference)
        found = notes(path)
        if found == expected and found:
            print(f"{path} ok {len(found)}")
            continue
        failed = True
        if len(found) != len(expected):
            print(f"{path} differs: {len(found)} notes, {len(expected)} expected")
        else:
            first = next(i for i in range(len(found)) if found[i] != expected[i])
            print(f"{path} differs: note {first} is {found[first]}, {expected[first]} expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
