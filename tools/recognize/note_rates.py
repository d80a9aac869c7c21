#!/usr/bin/python3
"""Note rates of recognised pages against the engraver's MIDI, as playback plays them.

  note_rates.py RECOGNISED.mid TRUTH.mid [RECOGNISED.mid TRUTH.mid ...]
  note_rates.py --json ...        the same as one JSON object per line

For each pair (and over all of them) prints precision, recall and F1 of the notes matched by
pitch alone, by pitch and onset (to a sixteenth, as the recognised score plays), and by pitch and
onset with each measure re-aligned: a note counts when it lies in the same measure (by number,
from the start and the time signatures of its own file) at the same offset. A page whose played
rate is far below its re-aligned rate loses its notes by a cascade (a measure of the wrong
length), not locally.
"""
import json
import struct
import sys
from collections import Counter


def read_number(data, p):
    """A variable-length number at p: its value and the position after it."""
    n = 0
    while True:
        c = data[p]
        p += 1
        n = (n << 7) | (c & 0x7F)
        if not c & 0x80:
            return n, p


def read_midi(path):
    """The notes (pitch, onset in beats) and the time signatures (beat, beats per measure)."""
    data = open(path, 'rb').read()
    if data[:4] != b'MThd':
        raise SystemExit(f'{path}: not a MIDI file')
    division = struct.unpack('>H', data[12:14])[0]
    pos, notes, times = 14, [], []
    while pos + 8 <= len(data):
        kind, length = data[pos:pos + 4], struct.unpack('>I', data[pos + 4:pos + 8])[0]
        pos += 8
        if kind != b'MTrk':
            pos += length
            continue
        end, tick, status, p = pos + length, 0, 0, pos
        while p < end:
            delta, p = read_number(data, p)
            tick += delta
            b = data[p]
            if b == 0xFF or b in (0xF0, 0xF7):  # meta and system exclusive events
                n, p2 = read_number(data, p + (2 if b == 0xFF else 1))
                if b == 0xFF and data[p + 1] == 0x58 and n >= 2:
                    times.append((tick / division, data[p2] * 4 / (1 << data[p2 + 1])))
                p = p2 + n
                continue
            if b & 0x80:
                status = b
                p += 1
            kind = status & 0xF0
            size = 1 if kind in (0xC0, 0xD0) else 2
            args = data[p:p + size]
            p += size
            if kind == 0x90 and args[1] > 0 and (status & 0x0F) != 9:
                notes.append((args[0], tick / division))
        pos = end
    return notes, sorted(set(times))


def measure_of(onset, times):
    """(measure number, offset in beats) of an onset under the time signatures (4/4 before any)."""
    start, length, number = 0.0, 4.0, 0
    for at, beats in times:
        if at > onset + 1e-6:
            break
        # The measures of the signature before up to this change, a cut one counted whole.
        whole = int((at - start) / length + 1e-6)
        number += whole + (1 if at - start - whole * length > 1e-6 else 0)
        start, length = at, beats
    whole = int((onset - start) / length + 1e-6)
    return number + whole, onset - start - whole * length


def sixteenth(beats):
    return round(beats * 4) / 4


KEYS = {
    'pitch': lambda n, times: n[0],
    'played': lambda n, times: (n[0], sixteenth(n[1])),
    'measures': lambda n, times: (n[0],) + tuple(map(sixteenth, measure_of(n[1], times))),
}


def counts(found, truth):
    """(matched, found, truth) per kind of match."""
    (fn, ft), (tn, tt) = found, truth
    out = {}
    for name, key in KEYS.items():
        a = Counter(key(n, ft) for n in fn)
        b = Counter(key(n, tt) for n in tn)
        out[name] = (sum((a & b).values()), len(fn), len(tn))
    return out


def rates(hit, nf, nt):
    p, r = hit / max(nf, 1), hit / max(nt, 1)
    return {'matched': hit, 'found': nf, 'truth': nt, 'precision': round(p, 4), 'recall': round(r, 4),
            'f1': round(2 * p * r / (p + r), 4) if p + r else 0.0}


def main(argv):
    as_json = bool(argv) and argv[0] == '--json'
    if as_json:
        argv = argv[1:]
    if not argv or len(argv) % 2:
        raise SystemExit(__doc__)
    total = {name: [0, 0, 0] for name in KEYS}
    rows = []
    for i in range(0, len(argv), 2):
        c = counts(read_midi(argv[i]), read_midi(argv[i + 1]))
        for name, v in c.items():
            total[name] = [a + b for a, b in zip(total[name], v)]
        rows.append((argv[i], {name: rates(*v) for name, v in c.items()}))
    if len(rows) > 1:
        rows.append(('all', {name: rates(*v) for name, v in total.items()}))
    for name, r in rows:
        if as_json:
            print(json.dumps({'page': name, **r}))
        else:
            print(f'{name}: ' + ', '.join(f'{k} P {v["precision"]:.3f} R {v["recall"]:.3f} F1 {v["f1"]:.3f}'
                                          for k, v in r.items()))


if __name__ == '__main__':
    main(sys.argv[1:])
