// Staff finding: the staff-line candidates of the page (groups of rows with a long dark segment
// across its middle) and the staff-line spacing, from which the staff tracking builds the staves.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"

// The long-run list: a header and up to 199 entries, in the ten 16-bit words a slot the staff
// finding's work block was sized for.
constexpr int kLongRunSlots = 200;
constexpr int kLongRunWords = 10;
constexpr int kLongRunMaxEntries = 198;

// One staff-line candidate: a group of rows with a long dark segment across the page's middle.
struct LongRun {
  int16_t leftX = 0, leftRow = 0;           // the run's left end and the row it was reached on
  int16_t rightX = 0, rightRow = 0;
  int16_t centreStart = 0, centreEnd = 0;   // the segment found in the middle window
  int16_t row = 0, row2 = 0;                // the group's rows at its centre
  int16_t slope = 0;
  int16_t spare = 0;

  int Length() const { return rightX - leftX; }
};

struct LongRunHeader {
  int16_t count = 0;        // after the scan one more than the number of entries (0 when none)
  int16_t average = 0;      // average entry length
  int16_t spare2[2] = {};
  int16_t scanCount = 0;
  int16_t spacing = 0;      // most populated cluster of line distances
  int16_t spare6[2] = {};
  int16_t spacing2 = 0;     // smaller of the two most populated clusters, when the second qualifies
  int16_t mergeDistance = 0;
};

struct LongRunList {
  LongRunHeader header;
  LongRun entries[kLongRunSlots - 1];

  // Entries are numbered from 1, as counted in the header.
  LongRun& Entry(int i) { return entries[i - 1]; }
  const LongRun& Entry(int i) const { return entries[i - 1]; }
};
static_assert(sizeof(LongRun) == kLongRunWords * 2 && sizeof(LongRunHeader) == kLongRunWords * 2);
static_assert(sizeof(LongRunList) == kLongRunSlots * kLongRunWords * 2);

// Finds the candidates and runs the staff tracking into the page's staff list. 1 when a candidate
// was found, 0 on failure. The staff list and both run blocks must exist and be encoded.
int FindStaves(RecognitionPage& page);

int ScanLongRuns(const RecognitionPage& page, LongRunList& list, int16_t* rowRuns);
// After the middle window's scan: the rows below its runs that reach window [c, c + 3b) are
// examined there too, for a short last system that ends left of the page's middle. The new
// entries are merged in by row; returns how many, -1 when the list overflowed.
int ScanLeftQuarter(const RecognitionPage& page, LongRunList& list, int16_t* rowRuns, int b, int c);
// Examines the rows from `row` and adds or extends one entry; returns the rows that continued the
// group, -1 when the list overflowed.
int ExamineLongRunRows(const RecognitionPage& page, int row, LongRunList& list, int b, int c);
// Looks for one candidate in rows [first, first + rows) (only its header and first entry are used); returns the rows scanned
// before the one that opened it (rows or more when none).
int ScanRowBandForRun(const RecognitionPage& page, int first, int rows, int b, int c, LongRunList& list, int16_t* rowRuns);
int ExtendLongRunEnds(const RecognitionPage& page, LongRunList& list, int16_t* rowRuns, int sides);
void DropShortLongRuns(LongRunList& list, int minimum);
// As above, but five consecutive entries longer than staffMinimum that are evenly spaced (within
// u) and end together (within S) stay as the lines of a short staff.
void DropShortLongRuns(LongRunList& list, int minimum, int staffMinimum, int u, int S);
int EstimateRunDistance(const RecognitionPage& page, LongRunList& list);
void MergeLongRuns(const RecognitionPage& page, LongRunList& list);
void ClusterLineSpacing(const RecognitionPage& page, LongRunList& list);
