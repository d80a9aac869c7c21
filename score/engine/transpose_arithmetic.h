// The arithmetic of transposition on staff positions: the clef, key, fifth and spelling tables, the
// transposition context (a clef, a key and the alterations in force in a measure), the interval
// between two keys or clefs, and the spelling of a pitch as a staff position and an accidental.
//
// Units. A staff position is a note record's step byte (128 the bottom line of a five-line staff, one
// per line or space upward; 126 is middle C under the treble clef). A position word is position |
// accidental code << 8 (codes: 0 none, 0x08 natural, 0x20 flat, 0x30 double flat, 0x80 sharp, 0xC0
// double sharp). A key counts sharps (1 to 7) or minus the flats (-1 to -7). Letters 0 to 6 are C to B.
// Clef codes 1 to 9 (treble, bass, mezzo-soprano, alto, tenor, treble an octave up and down, bass an
// octave up and down); every other code reads as treble.
#pragma once

#include <cstdint>

class CGuitarChordCursor;

namespace transpose {
// Semitones of the letters above C.
inline constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
// Steps a position lies below its treble-clef reading, and the semitones of that many steps down
// from C, by clef code 0-11. The pitches of one context use both tables together, so "pitch" below
// is the sounding pitch plus the clef's semitone offset: only differences between contexts matter.
inline constexpr int kClefStepOffset[12] = {0, 0, 12, 4, 6, 8, -7, 7, 5, 19, 0, 0};
inline constexpr int kClefSemitoneOffset[12] = {0, 0, -20, -7, -10, -13, 12, -12, -8, -32, 0, 0};
// n fifths up (n = 0 to 7): 7n mod 12 semitones and 4n mod 7 steps.
inline constexpr int kFifthSemitones[8] = {0, 7, 2, 9, 4, 11, 6, 1};
inline constexpr int kFifthSteps[8] = {0, 4, 1, 5, 2, 6, 3, 0};
// The alteration state covers the step indexes 0 to 79 of a measure.
inline constexpr int kStateSize = 80;
// Guitar chord letter bytes: letter 1-7 (C-B), sharp and flat bits.
inline constexpr uint8_t kChordSharp = 0x40, kChordFlat = 0x80, kChordLetterMask = 0x3F;
}  // namespace transpose

// A clef code read through the tables: 0-11 as it is, anything else as treble (1).
int ClefTableIndex(int clef);
// The semitone of each letter in the major key (C flat is -1, B sharp 12); the key wrapped first.
int KeyScale(int key, int letter);
// How the key writes a pitch class 0-11: a position of the octave from middle C (126 + letter) and
// an accidental code (0: none, the key's own). Keys outside -7..7 must be clamped by the caller.
int KeySpellingPosition(int key, int pitchClass);
int KeySpellingCode(int key, int pitchClass);

// 0x20 -> -1, 0x30 -> -2, 0x80 -> 1, 0xC0 -> 2, anything else -> 0.
int AccidentalToAlteration(int code);
// 0 -> 0x08, 1 -> 0x80, 2 -> 0xC0, -1 -> 0x20, -2 -> 0x30, any other value unchanged.
int AlterationToAccidental(int alteration);

// A key above 7 brought into -7..4 by twelve fifths (8 -> -4, 14 -> 2); other keys unchanged.
int NormalizeKey(int key);
// Any key brought into -7..7 by twelve fifths, then through NormalizeKey (-9 -> 3, 20 -> -4).
int WrapKey(int key);
// ClefStepOffset[a] - ClefStepOffset[b].
int ClefStepDifference(int a, int b);

// One side of a transposition: the source context describes the notes as written, the target
// context how they are to be written. Plain value; the caller resets the alterations from the key at
// every barline, key signature and staff start.
struct TransposeContext {
  int clef = 1;            // clef code
  int key = 0;             // the key of SpellPitch and NotePitch
  int semitoneShift = 0;   // target only: target pitch = source pitch + shift
  int stepShift = 0;       // target only: first candidate position = source position + shift
  int oldKey = 0, newKey = 0;  // the key signature replaced and the one replacing it
  int mode = 0;            // 0 clef change, 1 key change, 2 pitch change
  int8_t state[transpose::kStateSize] = {};  // alteration in force on each step index of the measure
  int overflow = 0;        // set when SpellPitch had to clamp the key
  int stateKey = 0;        // the key the state was reset from; read for steps outside the state

  // Clef and key set, shift and overflow cleared.
  void InitContext(int clefCode, int keyValue);
  // Every step index takes the key's alteration of its letter.
  void ResetAlterations(int keyValue);
  // Step index of a position under the clef: 0 is the C five octaves below middle C (treble).
  int StepIndex(int position) const;
  // The alteration in force on a step index; outside 0-79 the reset key's, and never written.
  int Alteration(int step) const;
  void SetAlteration(int step, int alteration);
  // The pitch of a position with the alterations in force (MIDI number under the treble clef).
  int StatePitch(int position) const;
  // The pitch of a position word relative to middle C, from the key and the word's own accidental
  // (the state is not read).
  int NotePitch(int positionWord) const;
  // The alteration the key gives the letter of a position under the clef.
  int KeyAlteration(int position) const;
  // The position word that writes a pitch relative to middle C in the key (clamped into -7..7,
  // setting overflow) under the clef.
  int SpellPitch(int pitch);
};

// The semitone shift from source J to target K (stored with the step shift in K). direction: 0 none,
// 1 up, -1 down, 2 closest; a: octaves in clef mode, half steps (-12..12) in pitch mode. K's new key
// and key and J's new key are brought into -7..7 first.
int ComputeInterval(TransposeContext& k, TransposeContext& j, int direction, int a);
// The vertical step count that slurs, ties and rests move by in key and pitch mode.
int StepShiftForKeyChange(const TransposeContext& k);
// The target position word of a source position word: strategy 0 "Keep Line-Space", 1 "Link
// Accidentals to Key". Updates J's state from the source accidental and K's from the one written.
int SpellNote(TransposeContext& k, int sourceWord, TransposeContext& j, int strategy);

// A guitar chord letter byte moved by a semitone shift, spelled with flats in a flat key (key < 0)
// and sharps otherwise; 0 and bytes without a letter 1-7 are returned unchanged.
int TransposeChordLetter(int letter, int shift, int key);
// Root and bass letters of the cursor's chord record transposed, then the chord matched against the
// chord library (with ask, the chord dialog opens when none matches). 0 without a chord record.
int TransposeChordSymbol(int shift, CGuitarChordCursor& chord, int key, bool ask);

// Curve sides of ShiftCurve: none asked, the curve above its notes, below them.
enum class CurveSide : int { kNone = -1, kAbove = 0, kBelow = 1 };
// Moves a slur or tie record ("slu*", "tie*") by dy and, when a side is asked that differs from
// its own, mirrors it to that side about the axis (a staff y). 1 for a slur or tie, else 0.
int ShiftCurve(uint8_t* record, int dy, CurveSide wanted, int axis);
