#!/usr/bin/python3
"""Writes controller_song.mid, the song of the controller view's checks: a tempo track with three
tempo changes and one track that plays on channels 1 and 2 with controllers 7 and 10 and notes of
mixed velocities (a chord of 100 and 60 at 0, then 40, 120 on channel 1; 50 on channel 2).
Needs python3-mido (scripts/deps.sh)."""
import mido

song = mido.MidiFile(type=1, ticks_per_beat=96)


def track(events):
    t = mido.MidiTrack()
    now = 0
    for at, message in sorted(events, key=lambda e: e[0]):
        t.append(message.copy(time=at - now))
        now = at
    t.append(mido.MetaMessage('end_of_track', time=1536 - now))
    return t


song.tracks.append(track([
    (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
    (0, mido.MetaMessage('set_tempo', tempo=500000)),
    (768, mido.MetaMessage('set_tempo', tempo=400000)),
    (1152, mido.MetaMessage('set_tempo', tempo=600000)),
]))
events = [
    (0, mido.Message('control_change', channel=0, control=7, value=100)),
    (384, mido.Message('control_change', channel=0, control=7, value=80)),
    (768, mido.Message('control_change', channel=0, control=7, value=60)),
    (0, mido.Message('control_change', channel=0, control=10, value=64)),
    (384, mido.Message('control_change', channel=0, control=10, value=30)),
    (0, mido.Message('control_change', channel=1, control=7, value=90)),
]
for at, key, velocity, channel in [(0, 60, 100, 0), (0, 64, 60, 0), (96, 62, 40, 0), (192, 65, 120, 0),
                                   (48, 48, 50, 1)]:
    events.append((at, mido.Message('note_on', channel=channel, note=key, velocity=velocity)))
    events.append((at + 90, mido.Message('note_off', channel=channel, note=key, velocity=0)))
song.tracks.append(track(events))
song.save('controller_song.mid')
