/*
 * Checks how CArpeggioCursor measures, limits, inserts, lays out and deletes arpeggios, on small
 * scores built record by record. The fixture writes chord columns straight into the staff streams,
 * the cursor class runs on row 0, and the tests read the resulting bytes back. Row 0 is the shared
 * state: Enter picks the staff that S, Rec, FindTag, Members and Column work on, so each check of
 * another staff must enter it first. Tests with several cases call Restart before building again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/selection_marks.h"
#include "score_fixture.h"

namespace {

class ArpeggioTest : public ScoreFixture {
 protected:
  // A system of `staves` staves, each 40 high, 100 apart on the page.
  void Build(int staves) {
    // Needs to run before the other helpers, as it creates both the score and the staff
    // rectangles. Staff 0 spans 300 to 340 on the page and staff 1 spans 400 to 440; row 0 ends on
    // staff 0.
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, staves));
    score = std::make_unique<CScore>(store, header);
    for (int i = 0; i < staves; ++i) {
      ASSERT_NO_FATAL_FAILURE(Enter(i));
      const_cast<ShortRect*>(StreamRect(S()))->Assign(100, 300 + 100 * i, 1900, 340 + 100 * i);
    }
    ASSERT_NO_FATAL_FAILURE(Enter(0));
  }
  void Enter(int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false)); }
  int SendOffset() { return StreamSendOffset(S()); }
  // A chord column at x with stems of the given note counts; selected when asked. Its offset.
  int Column(int x, std::vector<int> notes, bool selected, bool withArpeggio = false, int arpeggioRight = 0) {
    // New records go in at the send record, so each call appends behind the columns already there,
    // whatever their x.
    const int at = SendOffset();
    uint8_t* col = PutRecord(at, kKindVrte, x);
    col[column::kStemCount] = static_cast<uint8_t>(notes.size());
    if (selected) {
      col[record::kFlags] |= record::kSelected;
      S()[0] |= 0x80;  // the staff stream holds a selection
    }
    // Layout from the returned offset: 24 bytes of column, 24 of arpeggio if asked for, then 36
    // per stem. That is why tests use the column's offset + 24 for the arpeggio.
    int next = at + 24;
    if (withArpeggio) {
      uint8_t* a = PutRecord(next, kKindArpg, 0);
      // Just 10 high on purpose, so a test can see the height being worked out anew from the
      // stems.
      record::Extent(a)->Assign(arpeggioRight - 16, 0, arpeggioRight, 10);
      next += 24;
    }
    for (size_t i = 0; i < notes.size(); ++i) {
      uint8_t* stem = PutRecord(next, kKindStem, x);
      // Each further stem reaches 10 further up and down: the first spans 0 to 40, the second -10
      // to 50.
      record::Extent(stem)->Assign(x, -10 * static_cast<int>(i), x + 1, 40 + 10 * static_cast<int>(i));
      // The note count sits in the upper four bits; a count of 0 stands for a rest.
      stem[stem::kFlags] = static_cast<uint8_t>(notes[i] << 4);
      if (selected) stem[record::kFlags] |= record::kSelected;
      if (withArpeggio) stem[stem::kArpeggio] |= stem::kInArpeggio;
      next += 36;
    }
    return at;
  }
  // Two staves with one selected chord each at x 200, an arpeggio made over them; the tool's
  // result into `result`, row 0 on staff 0.
  void CrossStaffArpeggio(int direction, int* result) {
    ASSERT_NO_FATAL_FAILURE(Build(2));
    Column(200, {2}, true);
    ASSERT_NO_FATAL_FAILURE(Enter(1));
    Column(200, {3}, true);
    ASSERT_NO_FATAL_FAILURE(Enter(0));
    // The result packs two offsets: the low 16 bits for the copy in staff 0, the high bits for the
    // one in staff 1.
    CArpeggioCursor a(score.get(), 0, -1);
    *result = a.InsertOverSelection(direction, false);
  }
  int FindTag(const char* tag) {
    uint8_t* s = S();
    // Byte 4 of a record is its length, which carries the walk to the next one. The send record is
    // included in the search.
    for (int at = 0; at <= StreamSendOffset(s); at += StreamRecordAt(s, at)[4])
      if (std::memcmp(StreamRecordAt(s, at), tag, 4) == 0) return at;
    return -1;
  }
  uint8_t* Rec(int at) { return StreamRecordAt(S(), at); }
  int Members() {
    // Counts the stems marked as arpeggio members in the staff row 0 stands on, not in the whole
    // system.
    int n = 0;
    uint8_t* s = S();
    for (int at = 0; at <= StreamSendOffset(s); at += StreamRecordAt(s, at)[4])
      if (std::memcmp(StreamRecordAt(s, at), "stem", 4) == 0 && (StreamRecordAt(s, at)[stem::kArpeggio] & 0x80)) ++n;
    return n;
  }
  std::unique_ptr<CScore> score;
};

TEST_F(ArpeggioTest, ExtentFollowsTheColumnAndItsMemberStems) {
  const struct {
    int gap;  // column x minus the arpeggio's right edge
    int left, right;
  } cases[] = {{12, 180, 196}, {3, 175, 191}, {30, 160, 176}};
  // The gap counts from 196, the left edge of the column at x 200. A gap of 12 is kept, so the
  // arpeggio stays at 168 to 184; 3 is widened to 5 (right edge 191) and 30 is cut to 20 (right
  // edge 176).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build(1));
    const int col = Column(200, {2, 3}, false, true, 196 - c.gap);
    CArpeggioCursor a(score.get(), 0, col + 24);
    ASSERT_TRUE(a.ComputeExtent());
    const ShortRect* e = record::Extent(Rec(col + 24));
    const int startLeft = 196 - c.gap - 16;
    const int expectedLeft = c.gap == 12 ? startLeft : c.left;
    EXPECT_EQ(e->left, expectedLeft);
    EXPECT_EQ(e->right, c.gap == 12 ? startLeft + 16 : c.right);
    // Top and bottom come from the two stems together, 0 to 40 and -10 to 50.
    EXPECT_EQ(e->top, -10);
    EXPECT_EQ(e->bottom, 50);
    EXPECT_EQ(Get16(Rec(col + 24), record::kXOffset), 196 - e->left);
  }
}

TEST_F(ArpeggioTest, MoveLimitsEndAtTheColumnAndStayNarrow) {
  const struct {
    const char* name;
    int neighbourX;  // a column before the arpeggio's (extent x - 4 to x + 4)
    int min, max;
  } cases[] = {{"far neighbour", 100, 260, 296}, {"close neighbour", 270, 274, 296}};
  // The upper limit is the column's left edge, 300 - 4 = 296. The lower one is 36 further left,
  // 260, unless the neighbour's right edge is closer: 270 + 4 = 274.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build(1));
    Column(c.neighbourX, {1}, false);
    const int col = Column(300, {2}, false, true, 280);
    CArpeggioCursor a(score.get(), 0, col + 24);
    int limits[2] = {-32768, 32767};
    EXPECT_TRUE(a.GetMoveLimits(limits));
    EXPECT_EQ(limits[0], c.min);
    EXPECT_EQ(limits[1], c.max);
  }
  // Across two staves the partner's column and its neighbours bound the move too.
  Restart();
  int result = 0;
  ASSERT_NO_FATAL_FAILURE(CrossStaffArpeggio(0, &result));
  ASSERT_GE(result, 0);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  // The new column's left edge, 190 - 4 = 186, lies left of the 196 that the columns at 200 would
  // give, so it sets the limit for the copy in staff 0 as well.
  Column(190, {1}, false);
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  CArpeggioCursor upper(score.get(), 0, result & 0xFFFF);
  int limits[2] = {-32768, 32767};
  upper.GetMoveLimits(limits);
  EXPECT_EQ(limits[1], 186);
  EXPECT_EQ(limits[0], 186 - 36);
}

TEST_F(ArpeggioTest, CheckMoveAllowsMovesInsideTheLimitsAndCorrectsOthers) {
  // Limits (260, 296); the arpeggio starts at (264, 280) and is moved by dx first.
  const struct {
    int dx;
    int dragLeft, dragRight;
    bool allowed;
    int correction;
  } cases[] = {
      {0, 264, 280, true, 99},  {20, 284, 290, false, -5}, {20, 284, 300, false, 0},
      {-10, 262, 270, false, 7}, {-10, 254, 270, false, 0},
  };
  // A correction comes back when the dragged rectangle is inside the limits but the moved arpeggio
  // is not, and it is the overshoot plus one. Moved by 20 the arpeggio ends at 300, 4 past 296,
  // giving -5; moved by -10 it starts at 254, 6 short of 260, giving 7. If the dragged rectangle
  // is outside too, the correction is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dragRight);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build(1));
    Column(100, {1}, false);
    const int col = Column(300, {2}, false, true, 280);
    CArpeggioCursor a(score.get(), 0, col + 24);
    a.MoveBy(c.dx, 0, nullptr);
    // 99 is a marker: an allowed move must leave the variable untouched.
    int correction = 99;
    EXPECT_EQ(a.CheckMove(c.dragLeft, 0, c.dragRight, &correction), c.allowed);
    EXPECT_EQ(correction, c.correction);
  }
}

TEST_F(ArpeggioTest, TwoStavesMakeOneCrossStaffArpeggio) {
  int result = 0;
  ASSERT_NO_FATAL_FAILURE(CrossStaffArpeggio(1, &result));
  ASSERT_GE(result, 0);
  const int first = result & 0xFFFF, second = result >> 16;
  const uint8_t* upper = Rec(first);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  const uint8_t* lower = Rec(second);
  EXPECT_EQ(std::memcmp(upper, "arpg", 4), 0);
  EXPECT_EQ(std::memcmp(lower, "arpg", 4), 0);
  // Bytes 16 and 17 hold the identifier that ties the two copies together; it has to be equal in
  // both and not 0.
  EXPECT_EQ(GetU16(upper, 16), GetU16(lower, 16));
  EXPECT_NE(GetU16(upper, 16), 0);
  for (const uint8_t* rec : {upper, lower}) {
    EXPECT_EQ(rec[arpeggio::kFirstStaff], 0);
    EXPECT_EQ(rec[arpeggio::kLastStaff], 1);
    EXPECT_EQ(rec[arpeggio::kDirection], 1) << "dragged down";
  }
  // One stem per staff is marked, so the count is 1 here and again after returning to staff 0.
  EXPECT_EQ(Members(), 1);
  // Both copies take one page rectangle.
  CArpeggioCursor lowerCursor(score.get(), 0, second);
  RECT lowerPage;
  lowerCursor.GetExtentOnPage(&lowerPage);
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  EXPECT_EQ(Members(), 1);
  CArpeggioCursor upperCursor(score.get(), 0, first);
  RECT upperPage;
  upperCursor.GetExtentOnPage(&upperPage);
  EXPECT_EQ((std::vector<int>{upperPage.left, upperPage.top, upperPage.right, upperPage.bottom}),
            (std::vector<int>{lowerPage.left, lowerPage.top, lowerPage.right, lowerPage.bottom}));
  EXPECT_EQ(upperPage.top, 300);
  // The staves span 300 to 440, and 140 % 34 = 4 is added at the bottom, so the rectangle ends at
  // 444.
  EXPECT_EQ(upperPage.bottom, 440 + (440 - 300) % 34);
}

TEST_F(ArpeggioTest, RefusedSelections) {
  const struct {
    const char* what;
    int staves;
    std::vector<std::vector<int>> notes;  // per staff, empty: nothing selected there
  } cases[] = {
      {"three staves", 3, {{2}, {2}, {2}}},
      {"a single note", 1, {{1}}},
      {"a rest", 1, {{2, 0}}},
      {"nothing selected", 2, {{}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build(c.staves));
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < c.staves; ++i) {
      ASSERT_NO_FATAL_FAILURE(Enter(i));
      // An empty list still puts a chord in the staff, but an unselected one, so the refusal comes
      // from the missing selection and not from a lack of notes.
      if (!c.notes[static_cast<size_t>(i)].empty()) Column(200, c.notes[static_cast<size_t>(i)], true);
      else Column(200, {2}, false);
      before.emplace_back(S(), S() + GetU16(S(), stream::kBlockSize));
    }
    ASSERT_NO_FATAL_FAILURE(Enter(0));
    CArpeggioCursor a(score.get(), 0, -1);
    EXPECT_EQ(a.InsertOverSelection(0, false), -1);
    for (int i = 0; i < c.staves; ++i) {
      ASSERT_NO_FATAL_FAILURE(Enter(i));
      // Compares the whole block, so a refused insertion may not leave a mark or a changed header
      // byte behind.
      EXPECT_EQ(std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)), before[static_cast<size_t>(i)]);
    }
  }
}

TEST_F(ArpeggioTest, LayoutSystemPairsCopiesKeepsHiddenOnesAndDropsSingleNotes) {
  ASSERT_NO_FATAL_FAILURE(Build(3));
  // Staves 0 and 1: one arpeggio split over two single-staff records with one identifier, the
  // upper one hidden by the user. Staff 2: an arpeggio over a single note.
  const int upper = Column(200, {2}, false, true, 180) + 24;
  // Both records start with identifier 500 but each stands for a single staff. The pass has to
  // join them, spanning staves 0 to 1, under a new common identifier.
  Put16(Rec(upper), 16, 500);
  Rec(upper)[record::kFlags] |= record::kHidden;
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  const int lower = Column(200, {3}, false, true, 180) + 24;
  Put16(Rec(lower), 16, 500);
  Rec(lower)[arpeggio::kFirstStaff] = Rec(lower)[arpeggio::kLastStaff] = 1;
  ASSERT_NO_FATAL_FAILURE(Enter(2));
  Column(200, {1}, false, true, 180);
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  CArpeggioCursor::LayoutSystem(score.get(), 0);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0) << "the row is restored";

  const uint8_t* a = Rec(upper);
  // The offsets taken before the pass still apply here, as the pass is expected to change these
  // two records in place.
  EXPECT_EQ(a[arpeggio::kFirstStaff], 0);
  EXPECT_EQ(a[arpeggio::kLastStaff], 1);
  EXPECT_EQ(a[record::kFlags] & record::kHidden, record::kHidden) << "a hidden arpeggio stays hidden";
  const int id = GetU16(a, 16);
  EXPECT_NE(id, 500);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  const uint8_t* b = Rec(lower);
  EXPECT_EQ(GetU16(b, 16), id);
  EXPECT_EQ(b[arpeggio::kFirstStaff], 0);
  EXPECT_EQ(b[arpeggio::kLastStaff], 1);
  EXPECT_EQ(b[record::kFlags] & record::kHidden, 0) << "the partner gets no mark of the pass";
  ASSERT_NO_FATAL_FAILURE(Enter(2));
  // The arpeggio record must go together with the member mark on its stem.
  EXPECT_EQ(FindTag("arpg"), -1) << "one stem with one note has no arpeggio";
  EXPECT_EQ(Members(), 0);

  // A second pass finds them paired and keeps the pair, identifiers and every byte.
  std::vector<std::vector<uint8_t>> laidOut;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    // Copies the stream header and the records only, so bytes behind the last record play no part
    // in the comparison.
    laidOut.emplace_back(S(), S() + StreamRecordsEnd(S()) + stream::kRecords);
  }
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  CArpeggioCursor::LayoutSystem(score.get(), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    EXPECT_EQ(std::vector<uint8_t>(S(), S() + StreamRecordsEnd(S()) + stream::kRecords), laidOut[static_cast<size_t>(i)])
        << "staff " << i;
  }
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  EXPECT_EQ(Rec(upper)[arpeggio::kLastStaff], 1);
  EXPECT_EQ(Rec(upper)[record::kFlags] & record::kHidden, record::kHidden);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  // Takes the value while row 0 is on staff 1, since Rec reads whichever staff the row is on.
  const uint16_t lowerId = GetU16(Rec(lower), 16);
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  EXPECT_EQ(lowerId, GetU16(Rec(upper), 16));
}

TEST_F(ArpeggioTest, DeleteAtPointRemovesBothCopiesOrLeavesTheSurvivorSingle) {
  for (const bool copyUnderPoint : {true, false}) {
    SCOPED_TRACE(copyUnderPoint);
    Restart();
    int result = 0;
    ASSERT_NO_FATAL_FAILURE(CrossStaffArpeggio(0, &result));
    ASSERT_GE(result, 0);
    // Moving staff 1's copy 150 to the left takes it away from the point, so just the copy in
    // staff 0 is hit.
    if (!copyUnderPoint) {
      ASSERT_NO_FATAL_FAILURE(Enter(1));
      record::Extent(Rec(result >> 16))->Move(-150, 0);
    }
    ASSERT_NO_FATAL_FAILURE(Enter(0));
    RECT page;
    CArpeggioCursor(score.get(), 0, result & 0xFFFF).GetExtentOnPage(&page);
    CArpeggioCursor del(score.get(), 0, -1);
    // The return value is the number of copies removed: 2 when both lie under the point, else 1.
    EXPECT_EQ(del.DeleteAtPoint((page.left + page.right) / 2, page.top + 5), copyUnderPoint ? 2 : 1);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0) << "the row is back on its own staff";
    EXPECT_EQ(FindTag("arpg"), -1);
    EXPECT_EQ(Members(), 0);
    ASSERT_NO_FATAL_FAILURE(Enter(1));
    EXPECT_EQ(Members(), copyUnderPoint ? 0 : 1);
    const int survivor = FindTag("arpg");
    if (copyUnderPoint) {
      EXPECT_EQ(survivor, -1);
    } else {
      ASSERT_GE(survivor, 0);
      // The copy left over must no longer refer to staff 0, so its range shrinks to its own staff,
      // and its stem stays a member.
      EXPECT_EQ(Rec(survivor)[arpeggio::kFirstStaff], 1);
      EXPECT_EQ(Rec(survivor)[arpeggio::kLastStaff], 1);
    }
    ASSERT_NO_FATAL_FAILURE(Enter(0));
    // With no arpeggio left in staff 0 the same area gives -1, not 0.
    EXPECT_EQ(CArpeggioCursor(score.get(), 0, -1).DeleteAtPoint(page.left, page.top + 5), -1);
  }
}

TEST_F(ArpeggioTest, DeletingTheLastStemLeavesTheOtherCopySingle) {
  int result = 0;
  ASSERT_NO_FATAL_FAILURE(CrossStaffArpeggio(0, &result));
  ASSERT_GE(result, 0);
  const uint16_t id = GetU16(Rec(result & 0xFFFF), arpeggio::kId);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  // Makes sure the copy spans both staves beforehand; otherwise the checks after the deletion
  // would prove nothing.
  ASSERT_EQ(Rec(result >> 16)[arpeggio::kFirstStaff], 0);
  ASSERT_EQ(Rec(result >> 16)[arpeggio::kLastStaff], 1);
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  int changed = 0;
  // Deletes the selected chord of staff 0 only. The change has to reach the copy in staff 1,
  // although the deletion is given staff 0's stream.
  EXPECT_GT(StaffDeleteSelection(header, S(), &changed), 0);
  EXPECT_EQ(FindTag("arpg"), -1);
  EXPECT_EQ(FindTag("stem"), -1);
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  const int survivor = FindTag("arpg");
  ASSERT_GE(survivor, 0);
  EXPECT_EQ(Rec(survivor)[arpeggio::kFirstStaff], 1);
  EXPECT_EQ(Rec(survivor)[arpeggio::kLastStaff], 1);
  // A new identifier keeps the single copy from being paired through the old one.
  EXPECT_NE(GetU16(Rec(survivor), arpeggio::kId), id);
}

TEST_F(ArpeggioTest, InsertionAndDeletionRestoreTheStream) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  Column(200, {2, 2}, true);
  // The snapshot covers the full block, so deletion must also bring back the header fields, the
  // stem marks and the bytes behind the records.
  const std::vector<uint8_t> before(S(), S() + GetU16(S(), stream::kBlockSize));
  CArpeggioCursor a(score.get(), 0, -1);
  const int at = a.InsertOverSelection(0, true);
  ASSERT_GE(at, 0);
  // The second argument of InsertOverSelection was true, and the new arpeggio is hidden as a
  // result.
  EXPECT_EQ(Rec(at & 0xFFFF)[record::kFlags] & record::kHidden, record::kHidden);
  EXPECT_EQ(CArpeggioCursor(score.get(), 0, -1).InsertOverSelection(0, false), -1) << "nothing to change";
  CArpeggioCursor del(score.get(), 0, at & 0xFFFF);
  EXPECT_TRUE(del.Delete());
  EXPECT_EQ(std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)), before);
}

}  // namespace
