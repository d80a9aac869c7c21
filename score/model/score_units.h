// Length units, paper sizes, key-signature steps and the block helpers the score store uses.
#pragma once

#include <cstddef>

#include "platform/memory.h"

struct ScoreHeader;

enum LengthUnit : int { kUnitPixels = 0, kUnitInches = 1, kUnitMetres = 2 };

double ConvertLength(double length, int from, int to, int resolution);
double GetPaperWidthInches(int paper);
double GetPaperHeightInches(int paper);
int GetPaperWidthPixels(int paper, int resolution);
int GetPaperHeightPixels(int paper, int resolution);
// Staff step code of accidental n of a key signature (1..7 sharps, -1..-7 flats); 0 when invalid.
int GetKeySignatureStep(int clef, int accidental);

// After a block grew from oldSize to newSize, moves its last tailLength bytes below oldSize to the
// end and zeroes what they leave; 1, or 0 when it did not grow or cannot be locked.
int MoveBlockTail(HMEM block, size_t oldSize, size_t newSize, size_t tailLength);
inline int MoveTextAreaToEnd(HMEM block, size_t oldSize, size_t newSize, size_t textLength) {
  return MoveBlockTail(block, oldSize, newSize, textLength);
}
// The same handle for an unchanged size, else a new block holding as much of the old one as fits
// (the old block is left to the caller); 0 on failure.
HMEM ResizeGlobalCopy(HMEM block, size_t newSize, unsigned flags);
// Opens n zeroed bytes before the first item at or after x of the row's staff.
unsigned char* StreamOpenGapAtX(ScoreHeader* header, int row, int x, int n);
