// The MIDI pitch of a note from its staff position, the clef, the key signature and the accidentals
// met earlier in the measure.
#pragma once

#include <array>
#include <cstdint>

constexpr int kPercussionClef = 10;

// What accidentals did earlier in the measure, per natural pitch; cleared at each measure start.
using AccidentalMemory = std::array<uint8_t, 128>;

// Alteration (-1, 0, +1) of a pitch class in a key of -7 (flats) to +7 (sharps).
int KeyAlteration(int key, int pitchClass);
// The natural pitch of a staff position under a clef (bottom line of the treble clef: position
// 128, pitch 64), not reduced to 0..127.
int NaturalPitch(int position, int clef);
// The pitch of a note; accidental is the note's code (0 none). The result is not wrapped: a value
// outside 0..127 is a note that cannot sound. Percussion positions 120-144 take the drum set's
// note, others 0.
int ComputeNotePitch(int position, int clef, int accidental, int key, AccidentalMemory& memory);
