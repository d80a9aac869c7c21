// Guitar chord diagrams above a system: equally spaced string lines grouped into grids, fret lines,
// dots, open and muted marks above the nut and a barre bracket, written as guitar chord records.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/symbols/bar_regions.h"

struct ScoreHeader;

constexpr int kFretLinesMax = 18;

// Fret lines (first and last row each) or string lines (first and last column each).
struct FretLineTable {
  int count = 0;
  int16_t first[kFretLinesMax] = {};
  int16_t last[kFretLinesMax] = {};
  // Appends a line; false when the table is full.
  bool Add(int a, int b);
};

// What a recognised diagram wrote.
struct FretboardFound {
  ShortRect grid{};
  int strings = 0, frets = 0;
  uint16_t values[kFretLinesMax] = {};
};

// The pass over the area above the current staff (its regions given): every grid recognised is
// written into the score at `row` (0: the page's staves are not in a score; nothing is written) and
// kept out of the bar scans. `found` receives what was written. 1.
int FindFretboards(ScoreHeader* header, int row, const StaffContext& context, const TrBufTable& buffers,
                   const BarRegions& regions, std::vector<FretboardFound>* found = nullptr);
// The most frequent gap between neighbouring candidate lines (x, width, top, height entries of a
// stroke list) from the start index; 0 when none stands out.
int EstimateStringSpacing(const int16_t* lines, int spacing, int start, int unit);
// Completes a table of lines from its most frequent gap.
void RegularizeLinePositions(FretLineTable& table, int spacing, int unit);
// The barre bracket in the search area: 1 with its left and right end x, else -1.
int FindBarre(const RecognitionPage& page, const ShortRect& search, int spacing, int* left, int* right);
// Whether the ink of the area is an open (ring) or muted (cross) mark no larger than 1.5 spacings;
// `mark` receives its bounding box.
bool ClassifyNutMark(const RecognitionPage& page, const ShortRect& area, int spacing, ShortRect* mark);
// Decides one grid; 0 when refused, else the record is written (header not null) and the grid
// rectangle updated.
int RecognizeFretboard(ScoreHeader* header, int row, const StaffContext& context, ShortRect& grid, int spacing,
                       const TrBufTable& buffers, FretboardFound* found);
