#!/usr/bin/python3
"""Songs with lyric events for the karaoke line tests, written with mido: 96 ticks a quarter, 4/4,
so a measure is 384 ticks.

  karaoke_fixtures.py DIR      writes karaoke_*.mid into DIR
"""
import sys

import mido

M = mido.Message
X = mido.MetaMessage


def conductor():
    t = mido.MidiTrack()
    t += [X('set_tempo', tempo=500000, time=0),
          X('time_signature', numerator=4, denominator=4, time=0),
          X('end_of_track', time=0)]
    return t


def sung(words, channel=0, length=96, with_notes=True):
    """A track of (time, lyric or None, note or None) in time order: a lyric at its time and a note
    from there for `length` ticks."""
    t = mido.MidiTrack()
    now = 0
    events = []
    for time, lyric, note in words:
        if lyric is not None:
            events.append((time, 0, X('lyrics', text=lyric)))
        if note is not None and with_notes:
            events.append((time, 1, M('note_on', channel=channel, note=note, velocity=90)))
            events.append((time + length, -1, M('note_off', channel=channel, note=note, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    for time, _, msg in events:
        t.append(msg.copy(time=time - now))
        now = time
    t.append(X('end_of_track', time=0))
    return t


def song(path, *tracks):
    mf = mido.MidiFile(type=1, ticks_per_beat=96)
    mf.tracks.append(conductor())
    mf.tracks.extend(tracks)
    mf.save(path)


def make(out):
    # Four quarters of one measure, words ending with a space.
    song(out + '/karaoke_words.mid',
         sung([(0, 'Hap', 60), (96, 'py ', 60), (192, 'birth', 62), (288, 'day ', 60)]))
    # A melisma: the syllable "_" holds the word before it.
    song(out + '/karaoke_melisma.mid',
         sung([(0, 'la', 60), (96, '_', 62), (192, 'di ', 64)]))
    # The voice rests in measure 2 while the piano plays on: an empty syllable there.
    song(out + '/karaoke_rest.mid',
         sung([(0, 'one ', 60), (768, 'two ', 62)]),
         sung([(0, None, 48), (384, None, 50), (768, None, 52)], channel=1))
    # Nothing plays in measures 2 and 3: the word before ends with its own measure.
    song(out + '/karaoke_silence.mid',
         sung([(0, 'far ', 60), (1152, 'a', 62), (1248, 'way ', 64)]))
    # Notes on tracks 1 and 2, the words alone on track 3.
    song(out + '/karaoke_lyric_track.mid',
         sung([(0, None, 60), (384, None, 62)]),
         sung([(0, None, 48), (384, None, 50)], channel=1),
         sung([(0, 'sing ', None), (384, 'on ', None)]))
    # Measures 2 and 3 are repeated by the tests: each holds the verse of both passes (0x19 apart).
    song(out + '/karaoke_verses.mid',
         sung([(0, 'in ', 60), (384, 'one \x19three ', 62), (768, 'two \x19four ', 64), (1152, 'out ', 65)]))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
