// Musical terms among the recognised words: tempo words, dynamics, repeat words and a few others,
// matched against a fixed table with a tolerance for recognition errors, and made into their
// symbols when the caller asks.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CTextRecognizer;
struct ScoreHeader;

enum class TermKind : uint8_t { kTempo = 1, kDynamic = 2, kRepeat = 3, kOther = 4 };

struct MusicalTerm {
  const char* text;
  uint16_t paletteId;
  TermKind kind;
};
constexpr int kMusicalTermCount = 35;
extern const MusicalTerm MusicalTermTable[kMusicalTermCount];

// First words of the terms of several words, with the number of words.
struct TermPrefix {
  const char* text;
  int words;
};
constexpr int kTermPrefixCount = 3;
extern const TermPrefix TermPrefixTable[kTermPrefixCount];

// Words of 16 characters or more are never compared.
constexpr int kTermCompareLimit = 16;

// How unlike two texts are: the longer length less their longest common subsequence (case
// ignored). A value above the tolerance means rejected; the length difference when that alone
// exceeds it, tolerance + 1 for a text of 16 characters or more.
int TermSimilarity(const char* a, const char* b, int tolerance);

enum class TermMode : int {
  kLyric = 1,   // 1 for a term of more than 3 characters; the position moves over its other words
  kToCoda = 2,  // 1 for "To Coda"; nothing changes
  kInsert = 3,  // tempo words and repeat words become their symbols on row 0's staff; the words go
};

// Compares the word the recognizer returned last going forward (the position stands just after
// it), alone or with the words after it on its text line, with the table. `rect` is the word's
// rectangle in page pixels; a match of several words widens it. 1 on a match as the mode says.
// In kInsert mode a tempo or repeat word whose symbol the staff refuses keeps its words and gives 0.
int MatchMusicalTerm(CTextRecognizer& words, ScoreHeader* header, int row, const char* text, const RECT& rect,
                     TermMode mode);
