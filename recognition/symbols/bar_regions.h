// The three bands of a bar (above the staff, the staff band, below it), the stroke lists of 16-bit
// values in which the bar scans collect vertical strokes and blocks, the operations over them, the
// ledger-line finder and the block pass under the first staff of a page.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/barlines.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

struct TrBufTable;

// The driver's previous, current and next staff (previous or next may be null) on the page.
struct StaffContext {
  const RecognitionPage* page = nullptr;
  const StaffRecord* previous = nullptr;
  const StaffRecord* current = nullptr;
  const StaffRecord* next = nullptr;
};

// The start-signs area of the staff (only its right edge is read here), then the three regions of
// one bar.
struct BarRegions {
  ShortRect startSigns{};
  ShortRect above{};
  ShortRect band{};
  ShortRect below{};
};

// The x, then the five line heights, at the left and at the right end of a bar.
struct LinePoints {
  int32_t left[6] = {};
  int32_t right[6] = {};
};

// The barline row of a staff: entries 1 .. count - 1 are its barlines; `first` is the first bar.
struct BarRow {
  const BarlineEntry* entries = nullptr;
  int count = 0;
  int first = 1;
};

// A stroke list: [0] the next free value (4 when empty), [1] the last inserted entry, then entries
// of four values from index 4: column runs (x, width, greatest value, centre y) or rectangles
// (left, top, right, bottom).
constexpr int kStrokeListValues = 1004;  // 250 rectangles
constexpr int kStrokeRunValues = 1000;   // column-run lists stop here
inline void EmptyStrokeList(int16_t* list) { list[0] = list[1] = 4; }
inline int StrokeEntries(const int16_t* list) { return (list[0] - 4) / 4; }
inline int16_t* StrokeEntry(int16_t* list, int i) { return list + 4 + 4 * i; }
inline const int16_t* StrokeEntry(const int16_t* list, int i) { return list + 4 + 4 * i; }

// The regions of bar `bar` of the current staff; 0 when the bar is to be skipped (its opening
// barline closes the staff).
int GetBarRegions(int bar, const StaffContext& context, LinePoints& points, BarRegions& regions, const BarRow& row);
// The same over the whole staff.
int GetStaffRegions(const StaffContext& context, LinePoints& points, BarRegions& regions);

// Appends every maximal run of columns of the area whose profile reaches the threshold; the
// number of entries.
int FindColumnRuns(int threshold, const ShortRect& area, const int16_t* profile, int16_t* list);
// Merges three column-run lists by x into `out`; the number of entries of `out`.
int MergeStrokeLists(int16_t* out, const int16_t* a, const int16_t* b, const int16_t* c, int unit);
// Takes the other rectangle's profile off the area's over their shared columns; 1 when the two
// rectangles intersect.
int SubtractProfile(const ShortRect& area, int16_t* profile, const ShortRect& other, const int16_t* otherProfile);
// Inserts a rectangle by rising left, then rising top (before equal ones), among the entries from
// index `first` on; 0 when the list is full.
int InsertRectSorted(const ShortRect& r, int16_t* list, int first = 4);
// Fits the merged strokes of list 0 to the columns that carry ink beside what the side lists
// (1 above, 3 below) explain, and splits them into their runs of rows.
int SplitStrokesVertically(const StaffContext& context, const TrBufTable& buffers, const BarRegions& regions);
// The text-like blocks above (below = 0) or below the staff that no ledger lines explain, into
// list 3.
void CollectBlocksBelow(int below, const BarRegions& regions, const StaffContext& context, const TrBufTable& buffers);

// Kept apart from the head search's ledger-line test of the same name.
namespace bar_ledgers {
// The ledger table: entries 10 to 14 the staff lines, 0 to 9 above, 15 to 24 below; after a
// success entry 0 holds the first and entry 24 the last index of the range found. 1 when a
// consistent range of ledger lines covers the area.
int FindLedgerLines(const StaffContext& context, const ShortRect& area, int16_t* buffer, int32_t* table);
}  // namespace bar_ledgers
