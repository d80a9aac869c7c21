#!/usr/bin/python3
"""Makes the built-in guitar chord library, resource data 73 (resources/rcdata/guitar_chords.txt).

Standard tuning, 17 root spellings and the usual qualities, up to three diagrams each in different
places on the neck. Every diagram is checked to sound exactly the notes of its chord with the root
in the bass, and the first diagram of each label is its primary one.

Compact form: a 32-bit count, then per chord: root, bass, tonality, extension and augmentation as
zero-ended texts, the grid byte, the position byte and one 16-bit entry per string (little-endian).
"""
import itertools
import os
import struct
import sys

TUNING = [40, 45, 50, 55, 59, 64]  # E A D G B E, low string first
LETTERS = {'C': (1, 0), 'D': (2, 2), 'E': (3, 4), 'F': (4, 5), 'G': (5, 7), 'A': (6, 9), 'B': (7, 11)}
ROOTS = ['C', 'C#', 'Db', 'D', 'D#', 'Eb', 'E', 'F', 'F#', 'Gb', 'G', 'G#', 'Ab', 'A', 'A#', 'Bb', 'B']
# (tonality, extension, augmentation, intervals above the root)
QUALITIES = [
    ('', '', '', {0, 4, 7}),
    ('m', '', '', {0, 3, 7}),
    ('', '7', '', {0, 4, 7, 10}),
    ('m', '7', '', {0, 3, 7, 10}),
    ('M', '7', '', {0, 4, 7, 11}),
    ('', '6', '', {0, 4, 7, 9}),
    ('m', '6', '', {0, 3, 7, 9}),
    ('', '9', '', {0, 2, 4, 7, 10}),
    ('', '', 'sus', {0, 5, 7}),
    ('', '7', 'sus', {0, 5, 7, 10}),
    ('dim', '', '', {0, 3, 6}),
    ('aug', '', '', {0, 4, 8}),
    ('m', '7', '(b5)', {0, 3, 6, 10}),
]
GRID = 0x65  # six strings, five fret lines (four frets shown)
FRETS_SHOWN = 4
DOT, CROSS = 0x10, 0x20
MAX_PER_LABEL = 3


def root_info(name):
    number, pc = LETTERS[name[0]]
    byte = number
    if name.endswith('#'):
        byte |= 0x40
        pc += 1
    elif name.endswith('b'):
        byte |= 0x80
        pc -= 1
    return byte, pc % 12


def fingers(frets):
    """Fingers a shape needs: one barre for the lowest fret when several strings share it."""
    fretted = [f for f in frets if f and f > 0]
    if not fretted:
        return 0
    low = min(fretted)
    at_low = fretted.count(low)
    return len(fretted) - at_low + 1 if at_low > 1 else len(fretted)


def sounds(frets):
    return [TUNING[i] + f for i, f in enumerate(frets) if f is not None]


def candidates(root_pc, intervals):
    wanted = {(root_pc + i) % 12 for i in intervals}
    for base in range(0, 13):
        window = [None, 0] + list(range(max(base, 1), base + FRETS_SHOWN)) if base <= 1 else \
            [None] + list(range(base, base + FRETS_SHOWN))
        for frets in itertools.product(window, repeat=6):
            played = [i for i, f in enumerate(frets) if f is not None]
            if len(played) < 4 or played != list(range(played[0], 6)):
                continue
            fretted = [f for f in frets if f]
            if base > 1 and (not fretted or min(fretted) != base):
                continue
            if fretted and max(fretted) - min(fretted) >= FRETS_SHOWN:
                continue
            notes = sounds(frets)
            if {n % 12 for n in notes} != wanted or min(notes) % 12 != root_pc:
                continue
            if fingers(frets) > 4:
                continue
            yield base, frets


def score(base, frets):
    played = sum(f is not None for f in frets)
    fretted = [f for f in frets if f]
    span = max(fretted) - min(fretted) if fretted else 0
    return (-played, fingers(frets), span, base)


def choose(root_pc, intervals):
    found = sorted(candidates(root_pc, intervals), key=lambda c: score(*c))
    chosen = []
    for base, frets in found:
        low = min([f for f in frets if f] or [0])
        if any(abs(low - other) < 3 for other, _ in chosen):
            continue
        chosen.append((low, frets))
        if len(chosen) == MAX_PER_LABEL:
            break
    return sorted(chosen)


def entries(frets):
    fretted = [f for f in frets if f]
    position = 1 if not fretted or max(fretted) <= FRETS_SHOWN else min(fretted)
    out = []
    for f in frets:
        if f is None:
            out.append(CROSS)
        elif f == 0:
            out.append(DOT)
        else:
            out.append(DOT | (f - position + 1))
    return position, out


def decode_pitches(position, strings):
    """The sounding pitches of a diagram, read back from its entries."""
    notes = []
    for i, e in enumerate(strings):
        kind, row = (e >> 4) & 3, e & 15
        if kind == 1:
            notes.append(TUNING[i] + (0 if row == 0 else position + row - 1))
    return notes


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), '..', '..', 'resources', 'rcdata', 'guitar_chords.txt')
    records = []
    for root in ROOTS:
        root_byte, root_pc = root_info(root)
        for tonality, extension, augmentation, intervals in QUALITIES:
            for n, (_, frets) in enumerate(choose(root_pc, intervals)):
                position, strings = entries(frets)
                pitches = decode_pitches(position, strings)
                assert {p % 12 for p in pitches} == {(root_pc + i) % 12 for i in intervals}, (root, tonality, frets)
                assert min(pitches) % 12 == root_pc
                records.append((root_byte, tonality, extension, augmentation, position | (0x80 if n == 0 else 0),
                                strings))
    blob = bytearray(struct.pack('<I', len(records)))
    for root_byte, tonality, extension, augmentation, position, strings in records:
        blob += bytes([root_byte, 0])
        for text in (tonality, extension, augmentation):
            blob += text.encode('ascii') + b'\0'
        blob += bytes([GRID, position])
        for e in strings:
            blob += struct.pack('<H', e)
    hexed = blob.hex()
    lines = [hexed[i:i + 128] for i in range(0, len(hexed), 128)]
    with open(out_path + '.tmp', 'w') as f:
        f.write('# The built-in guitar chord library (made by tools/chord_library/make_chord_library.py).\n')
        f.write('73 ' + lines[0] + '\n')
        for line in lines[1:]:
            f.write('   ' + line + '\n')
    os.replace(out_path + '.tmp', out_path)
    print(f'{len(records)} chords, {len(blob)} bytes')


if __name__ == '__main__':
    main()
