// Barline finding: the barlines of every staff from column profiles of its band, tested against
// stems, beams and braces, traced through the staves of each group, sorted into thin and thick,
// aligned across a group, with repeat dots and the braces and brackets at the staff starts.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/barline_services.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

// Left, top, right, bottom, kind. Entry 0 of a row is its header (BarlineRowHeader).
struct BarlineEntry {
  int16_t left = 0, top = 0, right = 0, bottom = 0, kind = 0;
};

constexpr int kBarlineRowEntries = 150;  // header + 149 entries

// Kind bits.
enum BarlineKind : int {
  kBarStartLine = 1,
  kBarThin = 2,
  kBarThick = 4,
  kBarStartRegion = 8,
  kBarRepeatDots = 0x10,
  kBarTooWide = 0x20,
  kBarMark40 = 0x40,
  kBarMark80 = 0x80,
};

// One row per staff.
struct BarlineArray {
  BarlineEntry rows[kMaxStaves][kBarlineRowEntries];

  BarlineEntry* row(int i) { return rows[i]; }
  const BarlineEntry* row(int i) const { return rows[i]; }
  // The header: count (next free entry), do-not-reach from above, from below, two work counters.
  static int Count(const BarlineEntry* row) { return row[0].left; }
  static void SetCount(BarlineEntry* row, int n) { row[0].left = I16(n); }
};

// Appends to a row; false (nothing written) when it is full.
bool AppendBarline(BarlineEntry* row, const BarlineEntry& entry);
// Inserts at index j (1 <= j <= count); false when the row is full.
bool InsertBarline(BarlineEntry* row, int j, const BarlineEntry& entry);
void RemoveBarline(BarlineEntry* row, int j);

// Value 0: twice the run count; run k (from 1): x at 2k, width at 2k + 1.
constexpr int kMaxCandidateRuns = 99;
struct BarlineCandidateList {
  int16_t v[2 + 2 * kMaxCandidateRuns + 2] = {};
  int count() const { return v[0] / 2; }
  int x(int k) const { return v[2 * k]; }
  int width(int k) const { return v[2 * k + 1]; }
};

// The profile buffer of the passes: a few slots of one count per page column (or row).
struct BarlineProfileBuffer {
  const RecognitionPage& page;
  int16_t* buffer;
  int slotSize;
};
// The passes' buffer and the page's barline rows and candidate runs.
struct BarlineContext : BarlineProfileBuffer {
  BarlineArray& bars;
  BarlineArray& gaps;
  BarlineCandidateList& runs;
};

// Allocates (once), locks and zeroes both arrays of the page; false after the message.
bool AllocateBarlineArrays(RecognitionPage& page);
void FreeBarlineArrays(RecognitionPage& page);

// Runs every pass over the page's staff list and arrays; 1, or 0 after a memory failure (message
// shown).
int GetBarlines(RecognitionPage& page);
// The alignment of the page assembly: the barline rows put into step per system of the score page,
// `systems` holding their staff counts, top first. 0 after a memory failure (message shown).
int AlignSystemBarlines(RecognitionPage& page, const std::vector<int>& systems);

// The candidate runs of a profile of rectangle r at `level`; returns twice the run count.
int FindProfileRuns(int level, const ShortRect& r, const int16_t* profile, BarlineCandidateList& list);
// The level of the single-staff pass: 2T - T/8, above 192 dpi at least 2l.
int StaffBarlineLevel(const RecognitionPage& page, const StaffRecord& staff);
// The band rectangle of a staff.
ShortRect StaffBand(const RecognitionPage& page, const StaffRecord& staff);

// Candidate tests: kinds as in BarlineKind, 0 rejected. They read the current staff of the list.
int ClassifyBarlineCandidate(BarlineContext& c, int run, int entryIndex, int level, BarlineEntry& entry);
int ClassifyLoneStaffCandidate(BarlineContext& c, int run, int entryIndex, int level, BarlineEntry& entry);
int ClassifyGapPiece(BarlineContext& c, int run, int entryIndex, int spacing, BarlineEntry& entry);
int MeasureCentreRun(BarlineContext& c, const ShortRect& r, int level, int& x, int& width);
int MeasureFullHeightRun(BarlineContext& c, const ShortRect& r, int level, int fullLevel, int& x, int& width);
int IsEndLinePiece(BarlineProfileBuffer& c, const StaffRecord& staff, const ShortRect& window, int level);
int IsStemNotBarline(BarlineContext& c, const StaffRecord& staff, const ShortRect& r, int level);
int IsHeadBesideLine(BarlineContext& c, const StaffRecord& staff, const ShortRect& r, int level);
int BarlineEndsAtTop(BarlineContext& c, const ShortRect& r);
int BarlineEndsAtBottom(BarlineContext& c, const ShortRect& r);
int BarlineEndsInGap(BarlineContext& c, const ShortRect& r, int level, int fullLevel);

// Group passes.
void MergeGapBarlines(BarlineContext& c);
void TraceGroupBarlines(BarlineContext& c);
void CheckGroupLinks(BarlineContext& c, int first, int end, int single);
void TraceGapBarline(BarlineContext& c, int piece, int first, int end, int y0, int single);
void UnifyBarlineWidths(BarlineContext& c, int first, int end);

// Alignment, compaction, repeat dots and start marks. The alignment works per system when
// `systems` (staff counts, top first) is given, else per staff group.
void AlignGroupBarlines(BarlineContext& c, const std::vector<int>* systems);
void CompactBarlineRows(BarlineContext& c);
int FindRepeatDots(BarlineContext& c, BarlineEntry& entry, int direction, int widthClass);
void FindStaffStartMarks(BarlineContext& c);

