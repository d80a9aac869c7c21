// Copying the bound position of one record cursor into another, as span parts are laid out.
#include <cstring>
#include <memory>

#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"
#include "score_fixture.h"

namespace {

class SpanPointsTest : public SingleStaffScoreFixture {};

TEST_F(SpanPointsTest, TakesTheSixValuesAndKeepsItsKind) {
  PutRecord(0, kKindDyns, 100);
  CRecordCursor start(score.get(), 0, 0);
  ASSERT_NE(start.GetRecord(), nullptr);
  start.savedOffset = 18;
  CMarkCursor part("ped^");
  part.CopySpanPoints(start);
  EXPECT_EQ(part.score(), score.get());
  EXPECT_EQ(part.row(), 0);
  EXPECT_EQ(part.offset(), 0);
  EXPECT_EQ(part.savedOffset, 18);
  EXPECT_EQ(part.GetRecord(), start.GetRecord());
  EXPECT_STREQ(part.GetTag(), "ped^") << "the kind is not copied";
  EXPECT_EQ(part.GetLength(), 18);

  // A bound cursor copied over a detached one loses its private record.
  CRecordCursor detached;
  ASSERT_EQ(detached.CreateDetached("pedd", 22), 1);
  CRecordCursor bound(score.get(), 0, 0);
  detached.CopySpanPoints(bound);
  EXPECT_EQ(detached.GetRecord(), S() + stream::kRecords);
  EXPECT_EQ(detached.offset(), 0);
}

TEST_F(SpanPointsTest, APrivateRecordIsSharedNotOwned) {
  CRecordCursor owner;
  ASSERT_EQ(owner.CreateDetached("pedd", 22), 1);
  {
    CRecordCursor copy;
    ASSERT_EQ(copy.CreateDetached("all8", 26), 1);
    copy.CopySpanPoints(owner);
    EXPECT_EQ(copy.GetRecord(), owner.GetRecord());
    EXPECT_EQ(copy.score(), nullptr);
    EXPECT_EQ(copy.row(), -1);
  }  // the copy must not free the owner's record
  ASSERT_NE(owner.GetRecord(), nullptr);
  EXPECT_EQ(std::memcmp(owner.GetRecord(), "pedd", 4), 0);
  EXPECT_EQ(owner.GetRecord()[4], 22);

  owner.CopySpanPoints(owner);
  EXPECT_EQ(std::memcmp(owner.GetRecord(), "pedd", 4), 0) << "a copy onto itself changes nothing";
}

}  // namespace
