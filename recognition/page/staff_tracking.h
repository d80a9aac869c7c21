// Staff tracking: staff-line candidates grouped into five-line staves, their lines followed to the
// staff's ends, and every staff recorded in the page's staff list.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"

// A staff track record: a header and 14 line slots of 40 16-bit words each. The staff's lines
// occupy the slots [first, end), numbered from 1.
constexpr int kTrackSlots = 15;
constexpr int kTrackSlotWords = 40;
constexpr int kTrackRecords = kMaxStaves + 1;

struct StaffPoint {
  int16_t x = 0, y = 0;
};

constexpr int kLinePointRoom = 18;  // points a line slot holds
constexpr int kLineInitial = 7;     // a new line's four points: 7 to 10, room to grow on both sides
constexpr int kLineInitialEnd = 11;

// One staff line being followed: its points, left to right, are [first, end).
struct TrackLine {
  int16_t first = 0, end = 0;
  int16_t candidate = 0;  // the long-run entry it was made from
  int16_t slope = 0;      // 1/1024 units
  StaffPoint points[kLinePointRoom];

  int Count() const { return end - first; }
  StaffPoint& Front() { return points[first]; }
  const StaffPoint& Front() const { return points[first]; }
  StaffPoint& Back() { return points[end - 1]; }
  const StaffPoint& Back() const { return points[end - 1]; }
};

// A line the page lost: blur or reduction can wash a thin staff line away while its neighbours,
// a pixel thicker, stay. It stands in as a copy of the line above moved down; it has no ink of its
// own, so it is neither followed nor counted among the ends.
constexpr int16_t kLostLine = -1;
inline bool IsLostLine(const TrackLine& line) { return line.candidate == kLostLine; }

// A cluster of line ends on one side: its x, how many lines end there, and one of those lines.
struct EndCluster {
  int16_t x = 0, lines = 0, line = 0, spare = 0;
};

struct TrackHeader {
  int16_t first = 0, end = 0;  // the line slots in use
  int16_t spacing = 0;
  int16_t spare = 0;
  EndCluster leftOuter;   // leftmost cluster of line starts
  EndCluster leftNext;
  EndCluster rightOuter;  // rightmost cluster of line ends
  EndCluster rightNext;
  int16_t rest[kTrackSlotWords - 20] = {};

  EndCluster& Outer(int side) { return side == 0 ? leftOuter : rightOuter; }
  EndCluster& Next(int side) { return side == 0 ? leftNext : rightNext; }
};

struct TrackRecord {
  TrackHeader header;
  TrackLine lines[kTrackSlots - 1];

  TrackLine& Line(int slot) { return lines[slot - 1]; }
  const TrackLine& Line(int slot) const { return lines[slot - 1]; }
};
static_assert(sizeof(TrackLine) == kTrackSlotWords * 2 && sizeof(TrackHeader) == kTrackSlotWords * 2);
static_assert(sizeof(TrackRecord) == kTrackSlots * kTrackSlotWords * 2);

// Builds the page's staff list from the candidates, with the page's work blocks; the number of
// staves, 0 when the systems could not be found.
int TrackStaves(RecognitionPage& page, LongRunList& list);
// The number of candidates used (3 or more), 0 when no staff starts at `first`; lastUsed gets the
// last candidate used.
int BuildStaffFromSeeds(const RecognitionPage& page, int first, TrackRecord& track, LongRunList& list, int* lastUsed = nullptr);
void EndStatistics(const RecognitionPage& page, TrackRecord& track, int side);
void TrimLineSlots(const RecognitionPage& page, TrackRecord& track, bool extraLines);
int StaffListAdd(const RecognitionPage& page, StaffList& list, TrackRecord& track);
int LineYAt(int x, const TrackLine& line);
// Slope between two points in 1/1024 units (0 for equal x).
int PointSlope(int x0, int y0, int x1, int y1);
// A line slot made from a long-run candidate (or a found entry).
void MakeLine(const RecognitionPage& page, TrackLine& line, const LongRun& candidate, int index, int slope);

// Line following and the staff's ends; the end finders use the page's work buffer.
void ExtendLines(const RecognitionPage& page, TrackRecord& track, int side);
// One following step of a line's end on that side; 1 with the new end in x, y.
int LineFollowStep(const RecognitionPage& page, const TrackLine& line, int side, int& x, int& y);
int ReachStaveEnds(const RecognitionPage& page, TrackRecord& track, int mode, int side);
int ImproveEnds(const RecognitionPage& page, TrackRecord& track, int& end, ShortRect& band, int side);
int FindProfileStretch(const RecognitionPage& page, int& start, int& peak, int v, int maximum, int floor,
                       const int16_t* profile, int rows);
int FindLowStretch(const RecognitionPage& page, int start, int width, int side, const int16_t* profile);

// End refinement over the whole staff list.
void RefineStaves(const RecognitionPage& page, StaffList& list);
int FindRightEndMarks(const RecognitionPage& page, StaffRecord& staff, int reach, int16_t* buffer);
