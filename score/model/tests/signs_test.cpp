/*
 * Checks how clefs, key signatures and time signatures are inserted, replaced, spaced and removed
 * in a staff, and how a search follows a staff line from system to system. An insertion answers
 * with the record's offset, or -1 when the sign is refused or dropped again, and the tests then
 * read the record's bytes in the stream. What a new sign becomes depends on those before it, so
 * the order of insertions is part of each test. Results are read through a row of their own, since
 * the insertions work from row 0.
 */
#include <string>
#include <utility>
#include <vector>

#include "score/model/sign_playback.h"
#include "score/model/signs.h"
#include "score_fixture.h"

namespace {

class SignsTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    Put16(CursorGetPageFormat(header, 0), page_format::kLeftMargin, 10);
  }

  struct Key {
    int type, count;
  };
  // The key signatures of the staff as (type, count, cancellations, previous type).
  std::vector<std::vector<int>> Keys() {
    std::vector<std::vector<int>> keys;
    // Walks row 1, so the caller must have sought that row to the staff first.
    for (uint8_t* r = CursorRewindStaff(header, 1); r; r = CursorNextItem(header, 1))
      if (RecordGetKind(r) == kKindKysg) keys.push_back({r[20], r[21], r[19], r[18]});
    return keys;
  }
};

TEST_F(SignsTest, KeySignaturesAreNormalisedAgainstTheKeyInForce) {
  const struct {
    const char* name;
    Key first, second;
    bool secondKept;
    // A repeated key is dropped. Going from {16, 1} to {16, 0} cancels 1 accidental of type 16,
    // and going to {1, 2} cancels 1 as well because the type changes. A larger count of the same
    // type cancels nothing.
    std::vector<std::vector<int>> keys;
  } cases[] = {
      {"G then G", {16, 1}, {16, 1}, false, {{16, 1, 0, 0}}},
      {"C after G", {16, 1}, {16, 0}, true, {{16, 1, 0, 0}, {16, 0, 1, 16}}},
      {"D after G", {16, 1}, {16, 2}, true, {{16, 1, 0, 0}, {16, 2, 0, 16}}},
      {"C after F", {1, 1}, {16, 0}, true, {{1, 1, 0, 0}, {16, 0, 1, 1}}},
      {"B flat after G", {16, 1}, {1, 2}, true, {{16, 1, 0, 0}, {1, 2, 1, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh score for each case, as a key left by the case before would be in force for this
    // one.
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    ASSERT_GE(StaffInsertKeySignature(header, 100, c.first.type, c.first.count), 0);
    const int second = StaffInsertKeySignature(header, 300, c.second.type, c.second.count);
    EXPECT_EQ(second >= 0, c.secondKept);
    ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(Keys(), c.keys);
  }
  EXPECT_EQ(CursorGetDepth(header, 3), kDepthScore) << "the working row is left again";
}

TEST_F(SignsTest, NoKeyWhereNoneIsInForceIsRemovedAtOnce) {
  EXPECT_EQ(StaffInsertKeySignature(header, 100, 16, 0), -1);
  ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, 0, 0, false));
  EXPECT_TRUE(Keys().empty());
  // Two records of 18 bytes remain, the opening one and "send", so nothing of the refused key is
  // left behind.
  EXPECT_EQ(StreamRecordsEnd(S()), 36);
}

TEST_F(SignsTest, ClefChangesAndPercussionClefs) {
  const int opening = StaffInsertClef(header, ShortPoint{30, 20}, kClefTreble);
  ASSERT_EQ(opening, 18);
  const int change = StaffInsertClef(header, ShortPoint{400, 20}, kClefBass);
  ASSERT_GT(change, opening);
  EXPECT_EQ(S()[44 + opening + 16], kClefTreble);
  // A clef after the opening one is stored with the change bit added to its value; the opening
  // clef has the plain value.
  EXPECT_EQ(S()[44 + change + 16], kClefBass | kClefChange);
  const int end = StreamRecordsEnd(S());
  EXPECT_EQ(StaffInsertClef(header, ShortPoint{600, 20}, kClefPercussion), -1);
  EXPECT_EQ(StreamRecordsEnd(S()), end) << "the refused clef is removed again";
  EXPECT_EQ(StaffInsertClef(header, ShortPoint{5, 20}, kClefBass), -1) << "left of the staff";
  // Placing near an existing clef changes that clef's value and keeps its offset. At x 200 there
  // is none to replace, so the answer is -1 and no new one is made.
  EXPECT_EQ(StaffPlaceClef(header, ShortPoint{30, 20}, kClefBass), opening);
  EXPECT_EQ(S()[44 + opening + 16], kClefBass);
  EXPECT_EQ(StaffPlaceClef(header, ShortPoint{200, 20}, kClefBass), -1);
}

TEST_F(SignsTest, OpeningSignsAreSpacedAndScanned) {
  ASSERT_GE(StaffInsertClef(header, ShortPoint{20, 20}, kClefTreble), 0);
  const int key = StaffInsertKeySignature(header, 40, 16, 2);
  ASSERT_GE(key, 0);
  const ShortRect* clef = record::Extent(S() + 44 + 18);
  // A line space of 10: the key follows the clef's right edge by 10 - 3.
  EXPECT_EQ(record::Extent(S() + 44 + key)->left, clef->right + 7);
  // Two results are packed in one number: the count of opening signs in the high 16 bits, and the
  // offset just after them in the low ones. That offset is 60, from the first record's 18, the
  // clef's 18 and the key's 24.
  const int scan = StaffScanOpening(header, 0);
  EXPECT_EQ(scan >> 16, 2);
  EXPECT_EQ(scan & 0xFFFF, 18 + 18 + 24);
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 18) << "on the first sign";
}

}  // namespace

namespace {

TEST_F(SignsTest, RemovingSignsAtPoints) {
  ASSERT_GE(StaffInsertClef(header, ShortPoint{30, 20}, kClefTreble), 0);
  const int change = StaffInsertClef(header, ShortPoint{400, 20}, kClefBass);
  ASSERT_GE(change, 0);
  // The first call returns the offset of the removed clef. The second finds nothing there, since
  // the opening clef at x 30 is too far away.
  EXPECT_EQ(StaffRemoveSignAtPoint(header, ShortPoint{400, 20}), change);
  EXPECT_EQ(StaffRemoveSignAtPoint(header, ShortPoint{400, 20}), -1);
  const int key = StaffInsertKeySignature(header, 300, kKeyFlats, 2);
  ASSERT_GE(key, 0);
  const int x = record::Extent(S() + 44 + key)->left + 1;
  // The result is one less than the record's offset here, while the clef removal above returns the
  // offset itself.
  EXPECT_EQ(SystemRemoveKeySignatureAtPoint(header, ShortPoint{static_cast<int16_t>(x + 5), 0}), key - 1)
      << "found by one of the probe points";
  EXPECT_EQ(SystemRemoveKeySignatureAtPoint(header, ShortPoint{static_cast<int16_t>(x), 20}), -1);
  // With the change clef and the key gone, offset 36 lies directly after the opening clef, so the
  // time signature goes there.
  uint8_t* time = PutRecord(36, kKindTmsg, 120);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(SystemRemoveTimeSignatureAtPoint(header, ShortPoint{120, 0}), 36);
}

}  // namespace

namespace {

class SignLineTest : public ScoreFixture {};

// A staff line whose staff stands at another index in the next system (that system's two staves
// swapped): the search for the next clef along the line from the first system follows the line
// to the part's end instead of seeking back to its start for ever.
TEST_F(SignLineTest, NextSignAlongALineThatChangesIndex) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 2, 2));
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  ASSERT_TRUE(CursorEnterPage(header, 0, 0));
  ASSERT_TRUE(CursorEnterSystem(header, 0, 1));
  uint8_t* table = CursorGetActiveStaffTable(header, 0);
  ASSERT_NE(table, nullptr);
  // Swaps the identifiers alone and leaves the staves in place: the line at index 0 of system 0 is
  // now at index 1 of system 1.
  std::swap(staff_table::Entry(table, 0)[staff_table::kId], staff_table::Entry(table, 1)[staff_table::kId]);
  // Row 0 goes back to the first system, because the search starts from where it stands.
  ASSERT_TRUE(CursorEnterSystem(header, 0, 0));
  ASSERT_TRUE(CursorEnterStaff(header, 0, 0));
  const StaffLinePosition end = NextSignAlongLine(header, kKindClef, 0);
  EXPECT_EQ(end.offset, -1) << "no clef further on";
  // Even without a hit the result tells how far the search came: the last system, index 1.
  EXPECT_EQ(end.system, 1);
}

}  // namespace
