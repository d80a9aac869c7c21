// The score model's entry points onto the engine: forwarded with an engine, the fixed answers
// without one, and the side of a hairpin.
#include "score/engine/score_entries.h"

#include <gtest/gtest.h>

#include "score/engine/engine_entry_points.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

class ScoreEntriesTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
  }
};

// StartEngine is not called here, so the header has no engine. An address or staff lookup then
// answers -1, while the checks and the hairpin call answer 0.
TEST_F(ScoreEntriesTest, AnswersWithoutAnEngine) {
  uint32_t out = 7;
  EXPECT_EQ(ScoreGetStaffAddress(header, 0), -1);
  EXPECT_EQ(ScoreFindStaffInNextSystem(header, 0, &out, false, 0), -1);
  EXPECT_EQ(ScoreGetGlissandoPartnerMinimum(header, 0), 0);
  EXPECT_EQ(ScoreCheckGlissandos(header, 32), 0);
  EXPECT_EQ(ScoreCheckStaffLinks(header, 0, 0, &out, &out), 0);
  EXPECT_EQ(HairpinSetSide(header, true, 0, 0), 0);
  // This call gives no result to compare; it only has to return.
  ScoreRemoveStemGlissando(header, 0, 0);
}

TEST_F(ScoreEntriesTest, ForwardToTheEngineOfTheHeader) {
  StartEngine();
  for (int system = 0; system < 2; ++system)
    for (int staff = 0; staff < 2; ++staff) {
      SCOPED_TRACE(system * 2 + staff);
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
      const int32_t address = ScoreGetStaffAddress(header, 0);
      EXPECT_EQ(address, static_cast<int32_t>(engine->GetStaffAddress(0)));
      uint32_t mine = 0, its = 0;
      // The header is null on purpose: the staff address alone has to lead to the engine. On the
      // last system, too, both calls must agree on result and output.
      EXPECT_EQ(ScoreFindStaffInNextSystem(nullptr, static_cast<uint32_t>(address), &mine, false, 0),
                engine->FindStaffInNextSystem(static_cast<uint32_t>(address), &its, false, 0));
      EXPECT_EQ(mine, its);
    }
}

TEST_F(ScoreEntriesTest, HairpinGoesAboveOrBelowTheStaff) {
  StartEngine();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int start = Append(kKindDyna, RecordKindTable[kKindDyna].length, {300, 0, 400, 10});
  const int end = Append(kKindDynaEnd, RecordKindTable[kKindDynaEnd].length, {300, 0, 400, 10});
  struct Case {
    bool above;
    int top, bottom;
  };
  // The fixture's staff: 40 high, line spacing 10.
  for (const Case& c : {Case{true, -50, -30}, Case{false, 70, 90}}) {
    SCOPED_TRACE(c.above);
    EXPECT_EQ(HairpinSetSide(header, c.above, start, end), 1);
    for (int at : {start, end})
      EXPECT_EQ(ExtentOf(Rec(at)), (std::vector<int>{300, c.top, 400, c.bottom}));
  }
  // With start and end swapped the call answers 0.
  EXPECT_EQ(HairpinSetSide(header, true, end, start), 0);
}

}  // namespace
