#!/usr/bin/python3
"""Writes drum_source.mid beside this script: a format 1 song, 96 ticks a quarter, 4/4, of three
measures: "Kick" (channel 10) a bass drum on beats 1 and 3 of measure 1; "Hats" (channel 10) a
closed hi-hat on every beat of measure 1 and an open hi-hat 30 ticks into measure 2; "Piano"
(channel 1) a note in each of the three measures. Measure 3 holds no drum. Run with
/usr/bin/python3 (python3-mido); the file is committed with this script."""
import os

import mido

QUARTER = 96
MEASURE = 4 * QUARTER


def track(name, channel, notes):
    """notes: (start tick, key, length, velocity)."""
    t = mido.MidiTrack()
    t.append(mido.MetaMessage("track_name", name=name, time=0))
    events = []
    for start, key, length, velocity in notes:
        events.append((start, 1, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((start + length, 0, mido.Message("note_off", channel=channel, note=key, velocity=0)))
    now = 0
    for at, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        t.append(message.copy(time=at - now))
        now = at
    t.append(mido.MetaMessage("end_of_track", time=3 * MEASURE - now))
    return t


def main():
    song = mido.MidiFile(type=1, ticks_per_beat=QUARTER)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    tempo.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    tempo.append(mido.MetaMessage("end_of_track", time=3 * MEASURE))
    song.tracks.append(tempo)
    song.tracks.append(track("Kick", 9, [(0, 36, 48, 100), (2 * QUARTER, 36, 48, 90)]))
    song.tracks.append(track("Hats", 9, [(b * QUARTER, 42, 24, 70) for b in range(4)] + [(MEASURE + 30, 46, 48, 80)]))
    song.tracks.append(track("Piano", 0, [(m * MEASURE, 60, QUARTER, 64) for m in range(3)]))
    song.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "drum_source.mid"))


if __name__ == "__main__":
    main()
