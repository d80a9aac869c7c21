// Guitar chord diagrams above a system: equally spaced string lines grouped into grids, fret lines,
// dots, open and muted marks above the nut and a barre bracket, written as guitar chord records.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/symbols/bar_regions.h"

struct ScoreHeader;
class CPageLocalizer;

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

// Work buffer 6 holds the grids found on the page: values 4 + j mark, for staff j, where the list
// ended after the pass of its system; the rectangles follow from this index.
constexpr int kFretboardListStart = 40;
// Empties buffer 6 for the page: marks cleared, the list starting after them.
void StartFretboardList(const TrBufTable& buffers);

// The pass over the area above the current staff (its regions given): every grid recognised is
// written into the score at `row` (0: the page's staves are not in a score; nothing is written),
// appended to the page's grid list (buffer 6, started when it is not) and kept out of the bar scans. `found` receives what was written. 1.
int FindFretboards(CPageLocalizer& loc, ScoreHeader* header, int row, const StaffContext& context,
                   const TrBufTable& buffers, const BarRegions& regions, std::vector<FretboardFound>* found = nullptr);
// Splits the column runs of a candidate list (x, width, greatest value, 0) into thin strokes in place,
// by the rises and falls of the area's column profile: a stroke keeps its run's entry, the rest of
// the run becomes the next entry and is split in turn; a run without a stroke goes.
void SplitCandidateRuns(const int16_t* profile, int areaLeft, int spacing, int unit, int16_t* list);
// Each candidate line's top and height from its traced ink, then its width grown to the columns
// beside it that reach 15/16 of the tallest column of a probe around it; a line without ink gets
// height 0.
void TraceCandidateLines(const RecognitionPage& page, const ShortRect& area, int16_t* lines, int16_t* probeProfile);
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
