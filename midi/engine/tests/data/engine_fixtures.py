#!/usr/bin/python3
"""Makes the player's fixture songs with mido.

engine_song.mid: division 96 (384 ticks a whole note), 4/4, 3/4 from measure 3 (with the tempo
going from 500000 to 600000) and 6/8 from measure 5; one note per measure (pitch 60 + measure
index) lasting half the measure, a lyric in measure 1. The test marks a repeat of measures 2-3 with
a first ending (3) and a second ending (4) and a da capo after measure 6 up to a fine at measure 3;
engine_song.txt lists, for that play order, every short message with mido's time in seconds of the
same song written out in that order.

drum_hits.mid: division 480, eight drum hits (note 38) under tempo 500000 then 400000, both rates
whole numbers of ticks a second; drum_hits.txt lists mido's onset seconds.
"""
import mido

LENGTHS = [384, 384, 288, 288, 288, 288, 384]
SIGNATURES = {0: (4, 4), 2: (3, 4), 4: (6, 8), 6: (4, 4)}
TEMPOS = {0: 500000, 2: 600000, 4: 600000, 6: 600000}
# Measures in the order they play with the marks the test sets.
ORDER = [0, 1, 2, 1, 3, 4, 5, 0, 1]


def starts():
    s, out = 0, []
    for n in LENGTHS:
        out.append(s)
        s += n
    return out


def measure_events(m, at):
    """(tick, message) of measure m placed at tick `at`."""
    ev = []
    if m in TEMPOS:
        ev.append((at, mido.MetaMessage('set_tempo', tempo=TEMPOS[m])))
    if m in SIGNATURES:
        n, d = SIGNATURES[m]
        ev.append((at, mido.MetaMessage('time_signature', numerator=n, denominator=d)))
    if m == 0:
        ev.append((at, mido.MetaMessage('lyrics', text='La')))
    ev.append((at, mido.Message('note_on', channel=0, note=60 + m, velocity=100)))
    ev.append((at + LENGTHS[m] // 2, mido.Message('note_off', channel=0, note=60 + m, velocity=0)))
    return ev


def to_track(events):
    track = mido.MidiTrack()
    last = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        track.append(msg.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage('end_of_track', time=0))
    return track


def song():
    s = starts()
    events = []
    for m in range(len(LENGTHS)):
        events += measure_events(m, s[m])
    f = mido.MidiFile(type=0, ticks_per_beat=96)
    f.tracks.append(to_track(events))
    f.save('engine_song.mid')
    # The same music written out in play order; each measure's tempo is the one in effect there.
    events, at = [], 0
    for m in ORDER:
        tempo = [TEMPOS[k] for k in sorted(TEMPOS) if k <= m][-1]
        events.append((at, mido.MetaMessage('set_tempo', tempo=tempo)))
        events += [(t - s[m] + at, msg) for t, msg in measure_events(m, s[m]) if msg.type != 'set_tempo']
        at += LENGTHS[m]
    unrolled = mido.MidiFile(type=0, ticks_per_beat=96)
    unrolled.tracks.append(to_track(events))
    write_times(unrolled, 'engine_song.txt')


def write_times(f, path):
    seconds = 0.0
    with open(path, 'w') as out:
        for msg in f:
            seconds += msg.time
            if not msg.is_meta:
                b = msg.bytes()
                value = b[0] | (b[1] << 8) | ((b[2] if len(b) > 2 else 0) << 16)
                out.write('%.6f %06X\n' % (seconds, value))


def drums():
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    events = [(0, mido.MetaMessage('set_tempo', tempo=500000))]
    hits = [0, 480, 960, 1440, 1920, 2160, 2400, 2880]
    events.append((1920, mido.MetaMessage('set_tempo', tempo=400000)))
    for h in hits:
        events.append((h, mido.Message('note_on', channel=9, note=38, velocity=120)))
        events.append((h + 120, mido.Message('note_off', channel=9, note=38, velocity=0)))
    f.tracks.append(to_track(events))
    f.save('drum_hits.mid')
    write_times(f, 'drum_hits.txt')


if __name__ == '__main__':
    song()
    drums()
