// The staves of the page under recognition: per staff a set of samples (x and the heights of its
// five lines) from which any pass asks where the lines are at a given x.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"
#include "score/model/score_store.h"  // kMaxStaves: a page holds at most as many staves as a system

constexpr int kMaxSamples = 9;

// Positions of a StaffRecord.
enum StaffField : int {
  kStaffLinks = 0,        // 2 tall stroke at the left end, 4 joined to the next, 8 to the previous
  kStaffGroup = 1,        // 2 end barline confirmed, 4/8 strokes to the next/from the previous, 16 grouped
  kStaffBarlineFlags = 2,
  kStaffBracket = 4,      // 8 brace or bracket joins to the next staff, 4 to the previous
  kStaffBarThreshold = 7,
  kStaffSpacing = 8,
  kStaffDrift = 9,
  kStaffLeftX = 10,
  kStaffRightX = 11,
  kStaffEndMark0 = 15,    // 15 to 18: right-end findings
  kStaffEndMarkX = 17,
  kStaffEndMarkX2 = 18,
  kStaffSampleCount = 19,
  kStaffSamples = 22,     // six values a sample: x, then the y of lines 1 (top) to 5
};

struct StaffRecord {
  int32_t v[76] = {};

  int32_t& operator[](int i) { return v[i]; }
  int32_t operator[](int i) const { return v[i]; }
  int samples() const { return v[kStaffSampleCount]; }
  int32_t* sample(int k) { return v + kStaffSamples + 6 * k; }
  const int32_t* sample(int k) const { return v + kStaffSamples + 6 * k; }
  int32_t* firstSample() { return sample(0); }
  int32_t* lastSample() { return sample(samples() - 1); }
  const int32_t* lastSample() const { return sample(samples() - 1); }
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
