// Systems from tracked staves: staves joined at their left ends by a line, brace or bracket, and
// staves whose barlines run through to the next one, recorded as flags of the staff records.
#pragma once

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

// Marks the systems in the page's staff list: 1, or 0 after the memory message (the flags set so
// far stay).
int GetSystems(const RecognitionPage& page);
// The rightmost column of the rectangle whose profile value reaches `level`; x0 - 1 when none.
int LastColumnAtLeast(int level, const ShortRect& r, const int16_t* profile);
// Pages of staves in strict pairs joined at the left: the pairs' barlines are marked as running
// through. Returns the number of staves checked.
int MarkStaffPairs(StaffList& list);
