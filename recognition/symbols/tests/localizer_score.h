// A score page whose systems hold given numbers of staves, for the seeks of the localizer.
#pragma once

#include <initializer_list>

#include "recognition/symbols/localizer_base.h"
#include "score/model/block_cursor.h"
#include "score/model/tests/score_fixture.h"

class LocalizerScore : public ScoreFixture {
 protected:
  // Leaves row 0 at page depth.
  void BuildSystems(std::initializer_list<int> staffCounts) {
    SetUpKindsAndFormat();
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "Part", "P"));
    SetPartStaves({});
    ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
    for (int n : staffCounts) {
      if (CursorGetDepth(header, 0) == kDepthStaff) CursorLeaveStaff(header, 0);
      ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, nullptr));
      for (int i = 0; i < n; ++i) ASSERT_TRUE(CursorInsertStaff(header, kNextIndex, nullptr));
    }
    if (CursorGetDepth(header, 0) == kDepthStaff) CursorLeaveStaff(header, 0);
    CursorLeaveSystem(header, 0);
    ASSERT_EQ(CursorGetDepth(header, 0), kDepthPage);
  }
  // One part of one staff on a page without a left margin; `staff` gets the staff's rectangle.
  void BuildOneStaffPage(ShortRect& staff) {
    SetUpKindsAndFormat(64);
    Put16(header->pageFormat, page_format::kLeftMargin, 0);
    ASSERT_NO_FATAL_FAILURE(AddPart(1, 1, 1));
    ASSERT_EQ(SeekPageStaff(header, 0, 0), 1);
    staff = *CursorGetStaffRect(header, 0);
  }
};
