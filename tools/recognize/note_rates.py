#!/usr/bin/python3
"""Compares the notes of a recognised score's MIDI file (enfdump --midi) with the engraver's:
matches them by pitch alone and by pitch and onset in beats (to a sixteenth), and prints the
precision and recall of each.  usage: note_rates.py RECOGNISED.mid TRUTH.mid"""
import struct
import sys
from collections import Counter


def read_number(data, p):
    """A variable-length number at p: its value and the position after it."""
    n = 0
    while True:
        c = data[p]; p += 1
        n = (n << 7) | (c & 0x7F)
        if not c & 0x80:
            return n, p


def read_notes(path):
    data = open(path, 'rb').read()
    if data[:4] != b'MThd':
        raise SystemExit(f'{path}: not a MIDI file')
    division = struct.unpack('>H', data[12:14])[0]
    pos, notes = 14, []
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
            if b == 0xFF or b in (0xF0, 0xF7):  # meta and system exclusive events are skipped
                n, p2 = read_number(data, p + (2 if b == 0xFF else 1))
                p = p2 + n
                continue
            if b & 0x80:
                status = b; p += 1
            kind = status & 0xF0
            size = 1 if kind in (0xC0, 0xD0) else 2
            args = data[p:p + size]; p += size
            if kind == 0x90 and args[1] > 0 and (status & 0x0F) != 9:
                notes.append((args[0], tick / division))
        pos = end
    return notes


def rates(found, truth, key):
    a, b = Counter(map(key, found)), Counter(map(key, truth))
    hit = sum((a & b).values())
    return hit, len(found), len(truth)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    found, truth = read_notes(sys.argv[1]), read_notes(sys.argv[2])
    for name, key in (('pitch', lambda n: n[0]), ('pitch+onset', lambda n: (n[0], round(n[1] * 4) / 4))):
        hit, nf, nt = rates(found, truth, key)
        print(f'{name}: matched {hit}, precision {hit}/{nf} = {hit / max(nf, 1):.2f}, '
              f'recall {hit}/{nt} = {hit / max(nt, 1):.2f}')


main()
