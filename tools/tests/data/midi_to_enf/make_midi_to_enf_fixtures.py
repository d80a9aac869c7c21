#!/usr/bin/python3
"""Writes the small MIDI files the MIDI-to-score round trip converts (mido, 96 ticks a quarter)."""
import mido

Q = 96


def song(tracks, name, tempo=500000, signatures=((0, 4, 4),), key=None, extra_tempos=()):
    mid = mido.MidiFile(type=1, ticks_per_beat=Q)
    conductor = mido.MidiTrack()
    events = [(0, mido.MetaMessage('set_tempo', tempo=tempo))]
    for t, n, d in signatures:
        events.append((t, mido.MetaMessage('time_signature', numerator=n, denominator=d)))
    for t, value in extra_tempos:
        events.append((t, mido.MetaMessage('set_tempo', tempo=value)))
    if key:
        events.append((0, mido.MetaMessage('key_signature', key=key)))
    last = 0
    for t, m in sorted(events, key=lambda e: e[0]):
        m.time = t - last
        last = t
        conductor.append(m)
    mid.tracks.append(conductor)
    for notes in tracks:
        track = mido.MidiTrack()
        if key:
            track.append(mido.MetaMessage('key_signature', key=key, time=0))
        timed = []
        for start, length, pitch, channel, *lyric in notes:
            timed.append((start, 1, mido.Message('note_on', note=pitch, velocity=80, channel=channel)))
            if lyric:
                timed.append((start, 2, mido.MetaMessage('lyrics', text=lyric[0])))
            timed.append((start + length, 0, mido.Message('note_off', note=pitch, velocity=0, channel=channel)))
        last = 0
        for t, _, m in sorted(timed, key=lambda e: (e[0], e[1])):
            m.time = t - last
            last = t
            track.append(m)
        mid.tracks.append(track)
    mid.save(name)


# One melody of quarters and eighths over two measures, with lyrics.
song([[(0, Q, 72, 0, 'Ky'), (Q, Q, 74, 0, 'eleis'), (2 * Q, Q // 2, 76, 0), (2 * Q + Q // 2, Q // 2, 77, 0),
       (3 * Q, Q, 79, 0), (4 * Q, 2 * Q, 67, 0), (6 * Q, 2 * Q, 60, 0)]], 'melody.mid')
# Two-track piano: right hand chords, left hand bass; a note over the barline.
song([[(0, Q, 76, 0), (0, Q, 72, 0), (Q, Q, 77, 0), (Q, Q, 74, 0), (2 * Q, 2 * Q, 79, 0), (2 * Q, 2 * Q, 76, 0),
       (4 * Q, 4 * Q, 72, 0)],
      [(0, 2 * Q, 48, 1), (2 * Q, 3 * Q, 43, 1), (5 * Q, 3 * Q, 48, 1)]], 'piano.mid')
# 3/4 and then 6/8, a tempo change.
song([[(0, Q, 67, 0), (Q, Q, 69, 0), (2 * Q, Q, 71, 0), (3 * Q, Q // 2 * 3, 72, 0), (3 * Q + Q // 2 * 3, Q // 2 * 3, 74, 0)]],
     'meters.mid', signatures=((0, 3, 4), (3 * Q, 6, 8)), extra_tempos=((3 * Q, 400000),))
# Flat and sharp keys.
song([[(0, Q, 70, 0), (Q, Q, 63, 0), (2 * Q, 2 * Q, 65, 0)]], 'flat_key.mid', key='Bb')
song([[(0, Q, 66, 0), (Q, Q, 61, 0), (2 * Q, 2 * Q, 62, 0)]], 'sharp_key.mid', key='D')
# Eighth triplets.
song([[(i * 32, 32, 72 + 2 * (i % 3), 0) for i in range(6)] + [(2 * Q, 2 * Q, 72, 0)]], 'triplets.mid')
# One track on channels 1 and 2 (format 0): split by channel; as a track of a format 1 file it has
# more than one voice.
song([[(0, 2 * Q, 72, 0), (2 * Q, 2 * Q, 74, 0), (0, 4 * Q, 48, 1)]], 'channels.mid')
song([[(0, 2 * Q, 72, 0), (2 * Q, 2 * Q, 74, 0), (0, 4 * Q, 48, 1)]], 'two_channels.mid')
single = mido.MidiFile(type=0, ticks_per_beat=Q)
single.tracks.append(mido.merge_tracks(mido.MidiFile('channels.mid').tracks))
single.save('channels.mid')
# Nothing to convert, and drums only.
song([], 'empty.mid')
song([[(0, Q, 36, 9), (Q, Q, 38, 9), (2 * Q, Q, 36, 9), (3 * Q, Q, 38, 9)]], 'drums.mid')
# A track of drums and melody: the drums stay unnotated, the melody is converted.
song([[(0, Q, 36, 9), (Q, Q, 38, 9), (0, 2 * Q, 72, 0), (2 * Q, 2 * Q, 74, 0)]], 'drums_and_melody.mid')
# A quarter upbeat, 4/4 measures and a 3/4 last measure that completes it.
song([[(0, Q, 67, 0), (Q, 4 * Q, 72, 0), (5 * Q, 3 * Q, 71, 0)]], 'upbeat.mid',
     signatures=((0, 1, 4), (Q, 4, 4), (5 * Q, 3, 4)))
# Seventy measures of whole notes: one measure a system and one system a page is too many pages.
song([[(m * 4 * Q, 4 * Q, 60 + m % 12, 0) for m in range(70)]], 'long.mid')
