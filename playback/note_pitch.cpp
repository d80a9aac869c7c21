/*
 * Turns a staff position into a MIDI pitch: the clef gives the natural pitch, then the key
 * signature or a remembered accidental shifts it. ComputeNotePitch writes each accidental into the
 * caller's memory, so notes must come in playing order within a measure. Percussion bypasses all
 * this and reads the drum set table.
 */
#include "playback/note_pitch.h"

#include "settings/settings_records.h"

namespace {

// Semitones of the seven steps above position 2 per clef value 1-9.
constexpr int kClefSteps[9][7] = {
    {4, 5, 7, 9, 11, 12, 14},        {-17, -15, -13, -12, -10, -8, -7}, {-3, -1, 0, 2, 4, 5, 7},
    {-7, -5, -3, -1, 0, 2, 4},       {-10, -8, -7, -5, -3, -1, 0},      {16, 17, 19, 21, 23, 24, 26},
    {-8, -7, -5, -3, -1, 0, 2},      {-5, -3, -1, 0, 2, 4, 5},          {-29, -27, -25, -24, -22, -20, -19},
};
constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};
constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};
constexpr uint8_t kNaturalMark = 15;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int KeyAlteration(int key, int pitchClass) {
  const int n = key < 0 ? -key : key;
  for (int i = 0; i < n && i < 7; ++i)
    if ((key > 0 ? kSharpOrder[i] : kFlatOrder[i]) == pitchClass) return key > 0 ? 1 : -1;
  return 0;
}

int NaturalPitch(int position, int clef) {
  if (clef < 1 || clef > 9) clef = 1;
  const int p = position - 2;
  const int step = ((p % 7) + 7) % 7;
  int octave = FloorDiv(p, 7);
  // Position 128 in clef 1 gives p = 126, step 0, octave 18 and e = 4, hence 4 + 216 - 156 = 64.
  int e = kClefSteps[clef - 1][step];
  while (e < 0) e += 12, --octave;
  while (e > 11) e -= 12, ++octave;
  return e + 12 * octave - 156;
}

int ComputeNotePitch(int position, int clef, int accidental, int key, AccidentalMemory& memory) {
  if (clef == kPercussionClef) {
    if (position < 120 || position > 144) return 0;
    return theDrumSetSettings.bytes[position - 120];
  }
  const int natural = NaturalPitch(position, clef);
  const int pitchClass = ((natural % 12) + 12) % 12;
  if (natural < 0 || natural > 127) return natural + KeyAlteration(key, pitchClass);
  // Held by reference and indexed by natural pitch, so an accidental lasts for later notes of that
  // octave alone; 0 leaves the key in force.
  uint8_t& m = memory[static_cast<size_t>(natural)];
  switch (accidental) {
    case 0x80: m = 1; break;
    case 0xC0: m = 2; break;
    case 0x20: m = static_cast<uint8_t>(-1); break;
    case 0x30: m = static_cast<uint8_t>(-2); break;
    case 0x08: m = kNaturalMark; break;
    default: break;
  }
  if (m == 0) return natural + KeyAlteration(key, pitchClass);
  if (m == kNaturalMark) return natural;
  return natural + static_cast<int8_t>(m);
}
