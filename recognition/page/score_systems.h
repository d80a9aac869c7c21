// The staves of a recognised page as score structure: staff heights clustered into the score's
// staff kinds, and every staff group made a system of the current score page.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "score/model/score_store.h"

constexpr int kMaxStaffKinds = 16;

// The index of the kind of the staff-kind table whose height is nearest (ties to the lower index);
// 0 for an empty table.
int NearestStaffKind(int height, const uint8_t* kinds);

// Sets every staff's line spacing from its first sample and appends the page's new staff heights
// to the header's staff-kind table (at most 16 kinds). Returns 1.
int ClusterStaffKinds(ScoreHeader* header, StaffList& list);

// Repairs one staff sample whose lines (top first at sample[1..5]) stray from the spacing l by more
// than the tolerance in exactly one place; returns the number of lines moved.
int RepairStaffSample(int32_t* sample, int spacing, int tolerance);

// The connection flags of a staff's table entry from its span, bracket and brace links.
int StaffConnectionFlags(const StaffRecord& staff);

// Creates one system per staff group of the page's staff list on row 0's current page, with its
// staves, staff table, indents and the page's format values. Returns 1, or 0 for an empty list
// (the score is then left as it was).
int GroupStavesIntoSystems(ScoreStore* store, ScoreHeader* header, RecognitionPage& page);
