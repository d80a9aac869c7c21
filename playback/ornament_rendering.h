// Ornaments played as figures of several notes (trills, turns, mordents, tremolos), the number of
// notes a trill takes.
#pragma once

#include <cstdint>

// Ornament bits of a note: 0x08 trill, 0x20 lower mordent, 0x40 upper mordent, 0xA0 turn, 0x80
// tremolo.
enum OrnamentBit : uint8_t { kOrnamentTrill = 0x08, kOrnamentLowerMordent = 0x20, kOrnamentUpperMordent = 0x40,
                             kOrnamentTurn = 0xA0, kOrnamentTremolo = 0x80, kOrnamentMask = 0xE8 };

// Notes of a trill over a length in ticks: automatic by the value (speed & 0xC0 = 0), a fixed
// count (0x40), a count per quarter (0x80) or one note (0xC0); at least 1.
int GetTrillNoteCount(int32_t lengthTicks, int speed);

// A stem's own ornament from its mark bytes (mordents, inverted mordents, turns; else its
// tremolo), with the accidental of the auxiliary note (1 sharp, 2 flat, 3 natural) and the
// tremolo's unit index.
struct StemOrnament {
  uint8_t bits = 0, accidental = 0, tremoloUnit = 0;
};
StemOrnament GetStemOrnament(const uint8_t* stemRecord);

// One note of a figure: ticks from the measure start, ticks long, and which pitch it takes.
struct FigureNote {
  int32_t start = 0, length = 0;
  enum Pitch : uint8_t { kMain, kUpper, kLower } pitch = kMain;
};
constexpr int kMaxFigureNotes = 256;
// The figure of an ornament over a note of `length` render units from `start`; its note count
// (at most kMaxFigureNotes). A trill alternates with the upper note when `trillUp`, else with the
// lower one.
int OrnamentFigure(int bits, int32_t start, int32_t length, int speed, int tremoloUnit, bool trillUp,
                   FigureNote* notes);
