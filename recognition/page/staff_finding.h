// Staff finding: the staff-line candidates of the page (groups of rows with a long dark segment
// across its middle) and the staff-line spacing, from which the staff tracking builds the staves.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"

// The long-run list: 200 slots of ten 16-bit words. Slot 0 is the header, slots 1 on the entries.
constexpr int kLongRunSlots = 200;
constexpr int kLongRunWords = 10;
constexpr int kLongRunMaxEntries = 198;

enum LongRunHeader : int {
  kLrCount = 0,       // after the scan one more than the number of entries (0 when none)
  kLrAverage = 1,     // average entry length
  kLrScanCount = 4,
  kLrSpacing = 5,     // most populated cluster of line distances
  kLrSpacing2 = 8,    // smaller of the two most populated clusters, when the second qualifies
  kLrMergeDistance = 9,
};

enum LongRunEntry : int {
  kLrLeftX = 0,
  kLrLeftRow = 1,
  kLrRightX = 2,
  kLrRightRow = 3,
  kLrCentreStart = 4,
  kLrCentreEnd = 5,
  kLrRow = 6,
  kLrRow2 = 7,
  kLrSlope = 8,
};

inline int16_t* LongRunSlot(int16_t* list, int i) { return list + kLongRunWords * i; }

// Finds the candidates and runs the staff tracking into the page's staff list. 1 when a candidate
// was found, 0 on failure. The staff list and both run blocks must exist and be encoded.
int FindStaves(RecognitionPage& page);

int ScanLongRuns(const RecognitionPage& page, int16_t* list, int16_t* rowRuns);
// Examines the rows from `row` and adds or extends one entry; returns the rows that continued the
// group, -1 when the list overflowed.
int ExamineLongRunRows(const RecognitionPage& page, int row, int16_t* list, int b, int c);
// Looks for one candidate in rows [first, first + rows) (list of two slots); returns the rows scanned
// before the one that opened it (rows or more when none).
int ScanRowBandForRun(const RecognitionPage& page, int first, int rows, int b, int c, int16_t* list, int16_t* rowRuns);
int ExtendLongRunEnds(const RecognitionPage& page, int16_t* list, int16_t* rowRuns, int sides);
void DropShortLongRuns(int16_t* list, int minimum);
int EstimateRunDistance(const RecognitionPage& page, int16_t* list);
void MergeLongRuns(const RecognitionPage& page, int16_t* list);
void ClusterLineSpacing(const RecognitionPage& page, int16_t* list);
