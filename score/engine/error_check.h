// The error check of measure durations: a walk over the score, measure by measure and staff by
// staff, that stops at the first measure in which a voice holds more or fewer beats than the time
// signature in force. The place where it stands is the score's error mark (part, page, system,
// staff, the measure's 1-based number within its staff in `flag`, the highlight in `shown` and
// `rect`), so each score keeps its own. Every walk uses cursor row 3, whose place is kept.
#pragma once

#include <vector>

#include "score/engine/rational.h"

class CScoreEngine;
struct ErrorCheckMark;

// A time signature as the check counts it (numerator / denominator of a whole note).
struct CheckTime {
  int numerator = 4, denominator = 4;
};

// Why a measure is wrong and where, as the Error Check dialog shows it.
struct MeasureError {
  int part = 0, staff = 0;    // indexes of row 3
  bool hasMeasureNumber = false;
  int displayMeasure = 0;     // the number shown (starting-measure offset added)
  bool tooLong = false;       // some voice holds more beats than the time signature
  std::vector<int> voices;    // the long voices (when any, else the short ones), 0-3, ascending
};

// A time signature record's value: the numerator 0 of a symbol becomes 2 over 2 (cut time), else 4;
// false for a denominator of 0 (a damaged record, which the check leaves out).
bool ReadTimeSignature(const uint8_t* tmsg, CheckTime* time);

// The next measure of row 3's staff from `*current` (0 at the staff's start): the measure runs from
// `*measureStart` to the barline or staff end left in `*current`; the time signatures passed go into
// `*time`. A barline before any clef or stem opens the first measure instead of closing it. False
// when the staff has no further measure.
bool NextMeasure(CScoreEngine& score, int* measureStart, int* current, CheckTime* time);
// The durations of the four voices' stems between two offsets of row 3's staff, grace notes left
// out, each over the least common denominator of its stems (not reduced).
void SumVoiceDurations(CScoreEngine& score, int start, int end, const CheckTime& time, CRational sums[4]);
// True when every voice with notes fills the time signature (or a measure rest stands in it);
// otherwise `error` (may be null) says why.
bool CheckMeasure(CScoreEngine& score, int start, int end, const CheckTime& time, MeasureError* error);
// The last time signature on staff 0 of the systems before the mark's system, going back through
// the mark's part; `*time` unchanged when none.
void FindTimeSignatureBefore(CScoreEngine& score, const ErrorCheckMark& mark, CheckTime* time);
// Whether the mark's part, page, system and staff exist in the score.
bool ErrorMarkIsValid(CScoreEngine& score, const ErrorCheckMark& mark);
// Checks from the score's mark on: true when the score was checked to its end, false at a wrong
// measure, with the mark on it, its highlight shown, and `error` (may be null) filled.
bool FindNextMeasureError(CScoreEngine& score, MeasureError* error);
