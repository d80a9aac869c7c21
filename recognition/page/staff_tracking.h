// Staff tracking: staff-line candidates grouped into five-line staves, their lines followed to the
// staff's ends, and every staff recorded in the page's staff list.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

// A staff track record: 15 slots of 40 16-bit words. Slot 0 is the header; the staff's lines
// occupy the slots [first, end).
constexpr int kTrackSlots = 15;
constexpr int kTrackSlotWords = 40;
constexpr int kTrackWords = kTrackSlots * kTrackSlotWords;
constexpr int kTrackRecords = kMaxStaves + 1;

enum TrackHeader : int {
  kTrFirst = 0,
  kTrEnd = 1,
  kTrSpacing = 2,
  kTrLeftOuter = 4,   // x, number of lines, a line: leftmost cluster of line starts
  kTrLeftNext = 8,
  kTrRightOuter = 12, // rightmost cluster of line ends
  kTrRightNext = 16,
};

enum TrackLine : int {
  kLineFirst = 0,      // word index of the first point
  kLineEnd = 1,        // one past the last point word
  kLineCandidate = 2,
  kLineSlope = 3,      // 1/1024 units
  kLinePoints = 4,     // (x, y) pairs up to word 40
  kLineInitial = 18,   // a new line's four points: words 18 to 25
  kLineInitialEnd = 26,
};

inline int16_t* TrackSlot(int16_t* track, int slot) { return track + kTrackSlotWords * slot; }

// Builds the page's staff list from the candidates, with the page's work blocks; the number of
// staves, 0 when the systems could not be found.
int TrackStaves(RecognitionPage& page, int16_t* list);
// The number of candidates used (3 or more), 0 when no staff starts at `first`; lastUsed gets the
// last candidate used.
int BuildStaffFromSeeds(const RecognitionPage& page, int first, int16_t* track, int16_t* list, int* lastUsed = nullptr);
void EndStatistics(const RecognitionPage& page, int16_t* track, int side);
void TrimLineSlots(const RecognitionPage& page, int16_t* track, bool extraLines);
int StaffListAdd(const RecognitionPage& page, StaffList& list, int16_t* track);
int LineYAt(int x, const int16_t* line);
// Slope between two points in 1/1024 units (0 for equal x).
int PointSlope(int x0, int y0, int x1, int y1);
// A line slot made from a long-run candidate (or a found entry).
void MakeLine(const RecognitionPage& page, int16_t* line, const int16_t* candidate, int index, int slope);

// Line following and the staff's ends; the end finders use the page's work buffer.
void ExtendLines(const RecognitionPage& page, int16_t* track, int side);
// One following step of a line's end on that side; 1 with the new end in x, y.
int LineFollowStep(const RecognitionPage& page, const int16_t* line, int side, int& x, int& y);
int ReachStaveEnds(const RecognitionPage& page, int16_t* track, int mode, int side);
int ImproveEnds(const RecognitionPage& page, int16_t* track, int& end, ShortRect& band, int side);
int FindProfileStretch(const RecognitionPage& page, int& start, int& peak, int v, int maximum, int floor,
                       const int16_t* profile, int rows);
int FindLowStretch(const RecognitionPage& page, int start, int width, int side, const int16_t* profile);

// End refinement over the whole staff list.
void RefineStaves(const RecognitionPage& page, StaffList& list);
int FindRightEndMarks(const RecognitionPage& page, StaffRecord& staff, int reach, int16_t* buffer);
