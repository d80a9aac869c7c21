// The staves of the page under recognition: per staff a set of samples (x and the heights of its
// five lines) from which any pass asks where the lines are at a given x.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"
#include "score/model/score_store.h"  // kMaxStaves: a page holds at most as many staves as a system

constexpr int kMaxSamples = 9;

// One staff of the page: its links to its neighbours, its measures and its samples, field by field
// at the positions the staff passes were written for.
struct StaffRecord {
  int32_t links = 0;         // 2 tall stroke at the left end, 4 joined to the next, 8 to the previous
  int32_t group = 0;         // 2 end barline confirmed, 4/8 strokes to the next/from the previous, 16 grouped
  int32_t barlineFlags = 0;
  int32_t startMarks = 0;    // 1 brace end at the staff, 2 brace middle in the gap above
  int32_t bracket = 0;       // 8 brace or bracket joins to the next staff, 4 to the previous
  int32_t bracketLink = 0;   // 4 to the next staff, 8 from the previous
  int32_t braceLink = 0;     // 4 to the next staff, 8 from the previous
  int32_t barThreshold = 0;  // ink of a barline column in the staff band (its histogram peak)
  int32_t spacing = 0;       // the distance of two lines
  // The y drift of the top line from the first sample to the last; after the barline group merge
  // the inverse slope (see inverseSlope()).
  int32_t drift = 0;
  int32_t leftX = 0, rightX = 0;
  int32_t leftOffset = 0, rightOffset = 0;  // barline offsets against the group's first staff
  int32_t projection = 0;  // on a group's first staff: 1 follow the slope, 2 interpolate the offsets
  // Right-end findings: the end marks' first two values, then the x of the end mark and of its
  // outer edge.
  int32_t endMark0 = 0, endMark1 = 0, endMarkX = 0, endMarkX2 = 0;
  int32_t sampleCount = 0;
  int32_t reserved20 = 0, reserved21 = 0;
  // Six values a sample: x, then the y of lines 1 (top) to 5.
  int32_t sampleTable[kMaxSamples][6] = {};

  int samples() const { return sampleCount; }
  int32_t* sample(int k) { return sampleTable[k]; }
  const int32_t* sample(int k) const { return sampleTable[k]; }
  int32_t* firstSample() { return sample(0); }
  int32_t* lastSample() { return sample(samples() - 1); }
  const int32_t* lastSample() const { return sample(samples() - 1); }
  // After the barline group merge: columns per pixel of drift (0x7FFF level).
  int32_t& inverseSlope() { return drift; }
  int32_t inverseSlope() const { return drift; }
  void ClearEndMarks() { endMark0 = endMark1 = endMarkX = endMarkX2 = 0; }
};
static_assert(sizeof(StaffRecord) == 76 * 4);

// Lives in memory only (it holds a pointer): sizes differ from the 32-bit layout.
struct StaffList {
  int32_t count = 0;
  int32_t current = 0;
  int32_t skew = 0;
  StaffRecord* currentRecord = nullptr;
  StaffRecord staves[kMaxStaves];
};

// Allocates (once), locks and zeroes the page's staff list; false after the "Memory" message.
bool AllocateStaffList(RecognitionPage& page);
void FreeStaffList(RecognitionPage& page);

// values[0] = x on entry. 1 with values[1..5] the line heights at x when x lies strictly inside
// the staff; otherwise the first or last sample is copied into values[0..5] and 0 returned.
int GetStaffLinesAt(int32_t* values, const StaffRecord& staff);
int GetCurrentStaffLinesAt(const RecognitionPage& page, int32_t* values);

// Removes samples that do not lie right of their predecessor; the right x follows the last one.
void CleanSamples(StaffList& list);
// Page skew measure: horizontal run per pixel of drift of the sloping staves, 0 when none.
int EstimateStaffSkew(const RecognitionPage& page, StaffList& list);
