// The chord columns of a recognised page laid out again through the score's layout service.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_stages.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Notes the columns laid out, with the staff they stand on.
class CrLayoutLog : public QuietLayoutService {
 public:
  void RelayoutChord(ScoreHeader*, int, int) override { ++plain; }
  void RelayoutRecognisedChord(ScoreHeader* header, int row, int offset) override {
    // System and staff index are packed into one number, so 11 is the second staff of the second
    // system.
    columns.push_back({CursorGetSystemIndex(header, row) * 10 + CursorGetStaffIndex(header, row), offset});
  }
  std::vector<std::pair<int, int>> columns;
  // Calls to the ordinary relayout, which must stay at zero: recognised columns have their own
  // entry.
  int plain = 0;
};

class ChordRelayout : public ScoreFixture {};

TEST_F(ChordRelayout, EveryColumnOfEveryStaffOfThePageIsLaidOutAgain) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 2, 2));  // two systems of two staves
  std::vector<std::pair<int, int>> expected;
  // The second staff holds a clef but no column, so it must add no call, and the third checks two
  // columns on one staff.
  const int columns[4] = {1, 0, 2, 1};
  for (int s = 0; s < 4; ++s) {
    ASSERT_EQ(SeekPageStaff(header, 0, s), 1);
    Append(kKindClef, clef::kSize, {0, 0, 10, 40});
    for (int c = 0; c < columns[s]; ++c) {
      const int at = Append(kKindVrte, column::kSize, {20 + 30 * c, 0, 30 + 30 * c, 40});
      Append(kKindStem, stem::kSize, {28 + 30 * c, 0, 30 + 30 * c, 40});
      // Page staff 2 becomes 10 and staff 3 becomes 11. The lists are compared in order, so
      // columns must come staff by staff, left to right.
      expected.push_back({(s / 2) * 10 + s % 2, at});
    }
  }
  CrLayoutLog log;
  // The log is declared first so that it outlives its registration as the store's layout service.
  ScopedStoreService layout(SetStoreLayout, store, &log);
  RecognitionContext session;
  session.Stages().RelayoutChords(header, 0);
  EXPECT_EQ(log.columns, expected);
  EXPECT_EQ(log.plain, 0);
}

}  // namespace
