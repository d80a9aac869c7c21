// Accidentals in front of note heads: a symmetry test for the double sharp, profile tests for the
// sharp and natural and for the flat, and the reconciliation of accidentals claimed by two heads.
#pragma once

#include <cstdint>
#include <span>

#include "recognition/page/recognition_page.h"

constexpr int kMaxAccidentalHeads = 16;

namespace accidental_code {
constexpr int kNatural = 0x08, kFlat = 0x20, kSharp = 0x80, kDoubleSharp = 0xC0;
}

// The staff measures the tests read.
struct AccidentalMeasures {
  int spacing = 0;  // c: the line spacing
  int line = 0;     // staff line thickness
  int reach = 2;    // spaces in front of a head that a sharp, natural or flat is looked for in
  bool nearest = false;  // a flat's stem is the stroke nearest the head, not the only one
  int left = 0;          // no sign is looked for left of this column (the barline before the head)
};

// One test's answer.
struct AccidentalAnswer {
  ShortRect rect;
  int code = 0;
  int score = 0;
};

// heads: the search rectangle of each head (from the stem's left edge for a head right of its
// stem), replaced by the accidental's rectangle where one is found; codes get the accidental code
// or 0. Returns 1 when any head got an accidental; no heads: 0 and nothing written.
int FindAccidentals(const RecognitionPage& page, ShortRect* heads, const int16_t* positions, int* codes, int count,
                    std::span<int16_t> profile, const AccidentalMeasures& m);

AccidentalAnswer DoubleSharpTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                                 std::span<int16_t> profile);
AccidentalAnswer SharpNaturalTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                                  std::span<int16_t> profile);
AccidentalAnswer FlatTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                          std::span<int16_t> profile);
// Steps of choosing one answer from the three tests' (double sharp, sharp/natural, flat).
AccidentalAnswer ChooseAccidental(const RecognitionPage& page, const AccidentalAnswer tests[3],
                                  std::span<int16_t> profile);

// Black vertical run lengths at the row of the line between two points (mirrored line when
// `mirrored`), one per column of the first to the second point's x; 0 on white. The smallest
// starts at 4095. Returns the number of columns written (never more than lengths.size()).
int ColumnRunsAlongLine(const RecognitionPage& page, int x0, int y0, int x1, int y1, std::span<int16_t> lengths,
                        int& maximum, int& minimum, bool mirrored);
int ColumnRunsAtRow(const RecognitionPage& page, int firstColumn, int lastColumn, int row, std::span<int16_t> lengths,
                    int& maximum, int& minimum);
// As ColumnRunsAtRow; a run starting within `gap` rows of the row also counts the run `bridge`
// rows above it, one ending within the gap the run `bridge` rows below it.
int ColumnRunsBridged(const RecognitionPage& page, int firstColumn, int lastColumn, int row,
                      std::span<int16_t> lengths, int& maximum, int& minimum, int gap, int bridge);
// 1000 x the intersection's area / a's area; 0 when they do not overlap.
int OverlapPermille(const ShortRect& a, const ShortRect& b);
ShortRect BoundingRectOfPoints(const int16_t* points);
int FindLevelIndex(const int16_t* profile, int start, int target, int tolerance);
// The least shape test on a column profile of ink in front of a head: positive for a profile of
// an accidental's size (a tall stroke within a narrow group of columns), else 0.
int ProfileShapeTests(const int16_t* columns, int count, const AccidentalMeasures& m);
