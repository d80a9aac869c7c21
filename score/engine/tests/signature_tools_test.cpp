/*
 * Checks the engine's alignment, ending and tuplet tools by planting raw records on a staff,
 * running one tool and reading the record bytes back. Record offsets are relative to the staff
 * under the cursor, so a test that uses both staves must move the cursor before it appends or
 * reads. Tools that take a point or rectangle get it with the staff origin added, while record
 * extents stay relative to the staff. Refusals are proved by comparing a snapshot of the staff
 * bytes taken before the call with one taken after.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"

namespace {

class SignatureTools : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    StartEngine();
  }
  void TearDown() override {
    // The script queue lives outside the fixture, so a script left over from a failed test would
    // answer a dialog in the next one.
    ClearModalScripts();
    EditingFixture::TearDown();
  }
  // A failed assertion here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  void Staff(int index) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, index, 0, false)); }
  // The extent is 4 wide and the position is stored separately; a barline at 700 covers 700 to
  // 704, which is why the tests aim at 702.
  int Barline(int x, int position) {
    const int b = Append(kKindBarl, 32, {x, 0, x + 4, 40});
    Put16(Rec(b), barline::kX, position);
    return b;
  }
  int Eighth(int x) { return AppendChord(x, 5, 132, 0x19) - 36; }

  // Declared before the service holder, so it is destroyed after it and outlives its registration.
  RecordingMessages messages;
  ScopedService<ScoreMessageService> messagesInstalled_{SetScoreMessageService, &messages};
};

TEST_F(SignatureTools, KeyAndTimeSignaturesOfTheSameValueLineUp) {
  for (int kind : {kKindKysg, kKindTmsg}) {
    ASSERT_NO_FATAL_FAILURE(Staff(1));
    const int length = RecordKindTable[kind].length;
    const int same = Append(kind, length, {30, 0, 40, 40});
    Put16(Rec(same), record::kId, 0x0203);
    const int other = Append(kind, length, {45, 0, 55, 40});
    Put16(Rec(other), record::kId, 0x0404);
    // Back to the upper staff, because the signature that drives the alignment must be appended
    // there.
    ASSERT_NO_FATAL_FAILURE(Staff(0));
    const int placed = Append(kind, length, {60, 0, 70, 40});
    Put16(Rec(placed), record::kId, 0x0203);
    EXPECT_EQ(kind == kKindKysg ? engine->AlignKeySignatures(placed) : engine->AlignTimeSignatures(placed), placed);
    ASSERT_NO_FATAL_FAILURE(Staff(1));
    // The record with the matching value 0x0203 moves from 30 to 60; the one holding 0x0404 stays
    // at 45.
    EXPECT_EQ(record::Extent(Rec(same))->left, 60) << kind;
    EXPECT_EQ(record::Extent(Rec(other))->left, 45) << kind;
    ASSERT_NO_FATAL_FAILURE(Staff(0));
  }
  EXPECT_EQ(engine->AlignKeySignatures(-1), -1);
}

TEST_F(SignatureTools, EndingTools) {
  const int insert = CScoreEngine::kModeInsert;
  const int middle = Barline(700, 700);
  const int last = Barline(1590, 1590);
  const POINT origin = engine->GetStaffOrigin(0);
  // Starts at -1 so that the later check for 0 shows the refused call wrote it.
  int next = -1;
  // The start of an ending on the last barline of the system is refused with the message.
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingStartTool, origin.x + 1592, origin.y + 20, insert, &next), 0);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].contains("last barline in system"));
  EXPECT_EQ(messages.lastButtons, ScoreMessageService::kIconExclamation);
  EXPECT_EQ(StaffBytes(), before);
  EXPECT_EQ(next, 0);
  // A start elsewhere asks for the count and then hands over to the end tool.
  PushModalScript([](QDialog& dialog) { dialog.accept(); });
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingStartTool, origin.x + 702, origin.y + 20, insert, &next), 4);
  // An empty queue proves the dialog really opened and consumed the script.
  EXPECT_EQ(PendingModalScripts(), 0);
  // The low four bits of the ending byte hold the start and the high four the end, so the two are
  // tested separately.
  EXPECT_NE(Rec(middle)[barline::kEnding] & 0x0F, 0);
  EXPECT_EQ(next, CScoreEngine::kEndingEndTool);
  // The end tool works on the last barline.
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingEndTool, origin.x + 1592, origin.y + 20, insert, &next), 4);
  EXPECT_NE(Rec(last)[barline::kEnding] & 0xF0, 0);
  EXPECT_EQ(next, CScoreEngine::kEndingStartTool);
  // Still the one message from the refused start: the end tool accepts the same last barline
  // silently.
  EXPECT_EQ(messages.shown.size(), 1);
  // Deleting takes the start away again.
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingStartTool, origin.x + 702, origin.y + 20,
                                    CScoreEngine::kModeDeleteGroup, &next),
            4);
  EXPECT_EQ(Rec(middle)[barline::kEnding] & 0x0F, 0);
  // Cancelling the dialog changes nothing.
  Rec(middle)[barline::kEnding] = 0;
  const std::vector<uint8_t> cleared = StaffBytes();
  PushModalScript([](QDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingStartTool, origin.x + 702, origin.y + 20, insert, &next), 0);
  EXPECT_EQ(StaffBytes(), cleared);
  // Nothing under the point, or another tool.
  EXPECT_EQ(engine->ApplyEndingTool(CScoreEngine::kEndingEndTool, origin.x + 300, origin.y + 20, insert, &next), 0);
  EXPECT_EQ(engine->ApplyEndingTool(16400, origin.x + 702, origin.y + 20, insert, &next), 0);
}

TEST_F(SignatureTools, TupletSideFollowsTheDragDirection) {
  const POINT origin = engine->GetStaffOrigin(0);
  const struct {
    bool upward;
    uint8_t side;
  } cases[] = {{true, tuplet::kAbove}, {false, 0}};
  for (const auto& c : cases) {
    // The second group sits 400 further right, so its rectangle, 490 to 600, misses the first
    // group at 100 to 180.
    Eighth(100 + (c.upward ? 0 : 400));
    Eighth(140 + (c.upward ? 0 : 400));
    Eighth(180 + (c.upward ? 0 : 400));
    const int left = origin.x + (c.upward ? 90 : 490), right = left + 110;
    // The rectangle is passed unnormalised: top greater than bottom is what marks an upward drag.
    const RECT dragged = c.upward ? RECT{left, origin.y + 30, right, origin.y - 40}
                                  : RECT{left, origin.y - 40, right, origin.y + 30};
    ASSERT_EQ(engine->ApplyTupletTool(16499, dragged, CScoreEngine::kModeInsert), 2);
    int tuplet = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      // On the second pass the staff already holds the first tuplet, so the left edge of the
      // record 36 bytes before it, 100 or 500, tells them apart.
      if (RecordGetKind(rec) == kKindTupl && Get16(Rec(at - 36), record::kExtent) == (c.upward ? 100 : 500)) tuplet = at;
      return true;
    });
    ASSERT_GE(tuplet, 0);
    EXPECT_EQ(Rec(tuplet)[tuplet::kPlacement] & tuplet::kAbove, c.side) << c.upward;
    EXPECT_EQ(Rec(tuplet)[tuplet::kNumber], 3);
    EXPECT_EQ(Rec(tuplet)[tuplet::kNormal], 2);
  }
  // Over no stems, or with a tool that is no tuplet, nothing changes.
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(engine->ApplyTupletTool(16499, RECT{origin.x + 1200, origin.y, origin.x + 1300, origin.y + 10},
                                    CScoreEngine::kModeInsert),
            0);
  // This rectangle does cover the first group, so only the tool number can cause the refusal.
  EXPECT_EQ(engine->ApplyTupletTool(16400, RECT{origin.x + 90, origin.y - 40, origin.x + 200, origin.y + 30},
                                    CScoreEngine::kModeInsert),
            0);
  EXPECT_EQ(StaffBytes(), before);
}

}  // namespace
