#!/usr/bin/python3
"""MIDI fixtures for the MIDI model tests, written with mido, and the canonical dump the tests
compare with.

  midi_fixtures.py make DIR      writes the fixtures and their .expected dumps into DIR
  midi_fixtures.py dump FILE     prints the canonical dump of FILE as mido reads it
"""
import struct
import sys

import mido


def vlq_skip(b, i):
    while b[i] & 0x80:
        i += 1
    return i + 1


def canonical(path):
    """One line per event: track, absolute tick, kind and data; end-of-track left out."""
    data = open(path, 'rb').read()
    if data[:4] == b'RIFF':
        data = data[20:]
    import io
    mf = mido.MidiFile(file=io.BytesIO(data))
    lines = []
    for n, track in enumerate(mf.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            lines.append('%d %d %s' % (n, tick, describe(msg)))
    return [l for l in lines if l is not None and not l.endswith(' skip')]


def describe(msg):
    t = msg.type
    if t == 'note_on' and msg.velocity == 0:
        return 'note_off %d %d 0' % (msg.channel, msg.note)
    if t in ('note_on', 'note_off'):
        return '%s %d %d %d' % (t, msg.channel, msg.note, msg.velocity)
    if t == 'control_change':
        return 'control %d %d %d' % (msg.channel, msg.control, msg.value)
    if t == 'program_change':
        return 'program %d %d' % (msg.channel, msg.program)
    if t == 'pitchwheel':
        return 'pitch %d %d' % (msg.channel, msg.pitch + 8192)
    if t == 'aftertouch':
        return 'pressure %d %d' % (msg.channel, msg.value)
    if t == 'polytouch':
        return 'polytouch %d %d %d' % (msg.channel, msg.note, msg.value)
    if t == 'sysex':
        return 'sysex ' + bytes(msg.data).hex()
    if t == 'end_of_track':
        return 'skip'
    if msg.is_meta:
        if t == 'unknown_meta':
            return 'meta %02x %s' % (msg.type_byte, bytes(msg.data).hex())
        raw = bytes(msg.bytes())
        i = vlq_skip(raw, 2)
        return 'meta %02x %s' % (raw[1], raw[i:].hex())
    return 'other ' + bytes(msg.bytes()).hex()


def save(mf, path):
    mf.save(path)


def make(out):
    M = mido.Message
    X = mido.MetaMessage

    # Format 0: one track, running status across several channels' messages.
    mf = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack()
    mf.tracks.append(t)
    t += [X('set_tempo', tempo=600000, time=0),
          X('time_signature', numerator=3, denominator=4, time=0),
          M('program_change', channel=1, program=40, time=0),
          M('note_on', channel=1, note=60, velocity=90, time=0),
          M('note_on', channel=1, note=64, velocity=80, time=0),
          M('note_on', channel=1, note=60, velocity=0, time=96),
          M('note_on', channel=1, note=64, velocity=0, time=0),
          M('control_change', channel=1, control=7, value=100, time=10),
          M('control_change', channel=1, control=10, value=30, time=0),
          M('pitchwheel', channel=1, pitch=-200, time=5),
          M('note_on', channel=9, note=36, velocity=127, time=20),
          M('note_off', channel=9, note=36, velocity=64, time=48),
          X('end_of_track', time=33)]
    save(mf, out + '/format0_running_status.mid')

    # Format 1: a conductor track with meta events of every type, zero-length ones included,
    # and two tracks of channel messages and system exclusive.
    mf = mido.MidiFile(type=1, ticks_per_beat=480)
    c = mido.MidiTrack()
    c += [X('sequence_number', number=7, time=0),
          X('track_name', name='Conductor', time=0),
          X('copyright', text='(c) test', time=0),
          X('smpte_offset', frame_rate=25, hours=1, minutes=2, seconds=3, frames=4, sub_frames=5, time=0),
          X('set_tempo', tempo=500000, time=0),
          X('time_signature', numerator=4, denominator=4, clocks_per_click=24, notated_32nd_notes_per_beat=8, time=0),
          X('key_signature', key='Eb', time=0),
          X('text', text='', time=0),
          X('marker', text='A', time=480),
          X('cue_marker', text='cue', time=0),
          X('set_tempo', tempo=400000, time=1440),
          X('time_signature', numerator=6, denominator=8, time=0),
          X('key_signature', key='F#m', time=960),
          X('sequencer_specific', data=[0x41, 0x10], time=10),
          X('end_of_track', time=0)]
    a = mido.MidiTrack()
    a += [X('track_name', name='Piano', time=0),
          X('instrument_name', name='Grand', time=0),
          X('channel_prefix', channel=0, time=0),
          M('program_change', channel=0, program=0, time=0),
          M('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0),
          M('note_on', channel=0, note=72, velocity=100, time=0),
          X('lyrics', text='la', time=0),
          M('polytouch', channel=0, note=72, value=50, time=100),
          M('aftertouch', channel=0, value=60, time=20),
          M('note_off', channel=0, note=72, velocity=0, time=240),
          X('lyrics', text='', time=0),
          M('note_on', channel=0, note=72, velocity=100, time=120),
          M('note_on', channel=0, note=72, velocity=100, time=100),
          M('note_off', channel=0, note=72, velocity=0, time=100),
          M('note_off', channel=0, note=72, velocity=0, time=100),
          X('end_of_track', time=0)]
    b = mido.MidiTrack()
    b += [M('control_change', channel=3, control=64, value=127, time=960),
          M('control_change', channel=3, control=64, value=0, time=1),
          M('pitchwheel', channel=3, pitch=8191, time=0),
          X('end_of_track', time=0)]
    mf.tracks += [c, a, b]
    save(mf, out + '/format1_meta.mid')

    # Time-code division (-25 frames, 40 ticks a frame), F7 escapes, a meta type above 0x7F.
    mf = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack()
    t += [M('note_on', channel=0, note=50, velocity=70, time=0),
          M('sysex', data=[0x43, 0x12], time=10),
          M('note_off', channel=0, note=50, velocity=0, time=30),
          X('end_of_track', time=0)]
    mf.tracks.append(t)
    save(mf, out + '/smpte_escape.mid')
    raw = bytearray(open(out + '/smpte_escape.mid', 'rb').read())
    raw[12:14] = bytes([0xE7, 40])  # division: -25 frames, 40 ticks per frame
    events = bytes([0x00, 0x90, 50, 70,
                    0x0A, 0xF0, 0x03, 0x43, 0x12, 0xF7,
                    0x05, 0xF7, 0x02, 0xF3, 0x01,        # escape: song select 1 as raw bytes
                    0x00, 0xFF, 0x90, 0x01, 0x55,        # meta type 0x90
                    0x19, 0x80, 50, 0,
                    0x00, 0xFF, 0x2F, 0x00])
    raw = raw[:14] + b'MTrk' + struct.pack('>I', len(events)) + events
    open(out + '/smpte_escape.mid', 'wb').write(raw)

    # RIFF MIDI: the format-0 file inside a RIFF "RMID" form.
    smf = open(out + '/format0_running_status.mid', 'rb').read()
    pad = b'\0' if len(smf) % 2 else b''
    body = b'RMID' + b'data' + struct.pack('<I', len(smf) + len(pad)) + smf + pad
    open(out + '/riff.rmi', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)

    for name in ('format0_running_status.mid', 'format1_meta.mid', 'riff.rmi'):
        with open(out + '/' + name + '.expected', 'w') as f:
            f.write('\n'.join(canonical(out + '/' + name)) + '\n')
    # mido refuses escapes of bytes above 0x7F: this one is written out by hand.
    with open(out + '/smpte_escape.mid.expected', 'w') as f:
        f.write('0 0 note_on 0 50 70\n0 10 sysex 4312\n0 15 sysex f301\n0 15 meta 90 55\n'
                '0 40 note_off 0 50 0\n')


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        print('\n'.join(canonical(sys.argv[2])))
