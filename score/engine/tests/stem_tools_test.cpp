/*
 * Exercises the tools that act on a pointer position or a dragged rectangle: tying notes, limiting
 * how far a chord moves, and selecting the stems under a trill. Quarter chords are appended to a
 * one-staff page, and the engine gets points made by adding the staff's origin to staff
 * coordinates. The undo history is started in SetUp, so a test can tell from the entry count
 * whether a tool kept its step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/note_address.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/tests/chord_edit_fake.h"
#include "score/model/undo_journal.h"

namespace {

class StemTools : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    ASSERT_EQ(UndoStartHistory(store), 1);
  }
  // A quarter with its stem down (heads right of the stem's x); the stem's offset.
  int Quarter(int x, int step, int voice = 0) { return AppendChord(x, 4, step, 0x14, voice, 45) - 36; }

  FakeChordEditing editing;
  // A member just so that its initializer runs: it points the global chord editing service at the
  // fake. The fake is declared first and so is already constructed.
  ChordEditService* const editingSet_ = storeChordEditing = &editing;
};

TEST_F(StemTools, TieToolTiesAndUntiesAndKeepsNoStepWhenNothingChanged) {
  const int a = Quarter(100, 130);
  // The tie needs a following note of the same step to reach.
  Quarter(200, 130);
  const CNoteAddress head(engine.get(), 0, a);
  const POINT first{engine->GetStaffOrigin(0).x + 102, head.y};  // inside the head and the stem
  const std::vector<uint8_t> before = StaffBytes();
  const int entries = UndoEntryCount(store);
  // Nothing under the point.
  EXPECT_EQ(engine->ApplyTieTool(16414, first.x + 600, first.y, CScoreEngine::kModeInsert), 0);
  EXPECT_EQ(StaffBytes(), before);
  EXPECT_EQ(UndoEntryCount(store), entries) << "no step kept";
  editing.buttons = ChordEditService::kRightButton;
  ASSERT_EQ(engine->ApplyTieTool(16414, first.x, first.y, CScoreEngine::kModeInsert), 4);
  EXPECT_EQ(Rec(head.noteOffset)[note::kTie], 0x80);  // below the middle line, turned over by the right button
  const int kept = UndoEntryCount(store);
  EXPECT_GT(kept, entries) << "the tie's step kept";
  // Tying it again changes nothing and keeps no step.
  EXPECT_EQ(engine->ApplyTieTool(16414, first.x, first.y, CScoreEngine::kModeInsert), 0);
  EXPECT_EQ(UndoEntryCount(store), kept) << "the begun step cancelled";
  // Untying has to restore the staff byte for byte, not merely clear the tie flag.
  ASSERT_EQ(engine->ApplyTieTool(16415, first.x, first.y, CScoreEngine::kModeDeleteGroup), 4);
  EXPECT_EQ(StaffBytes(), before);
  EXPECT_EQ(engine->ApplyTieTool(16414, first.x, first.y, 0), 0);
}

TEST_F(StemTools, MoveLimitsCheckTheLeftSideFirst) {
  Quarter(100, 130);
  // The stem follows directly after its 24-byte column record, so stepping back 24 gives the
  // column.
  const int dragged = Quarter(200, 130) - 24;
  Quarter(300, 130);
  const int arpeggio = Append(kKindArpg, 24, {0, 0, 0, 0});
  // The left limit is moved right by this offset, as the expected values below show.
  Put16(Rec(arpeggio), record::kXOffset, 5);
  engine->draggedRect.Assign(200, -10, 212, 26);
  CChordCursor chord(engine.get(), 0, dragged);
  CRecordCursor arp(engine.get(), 0, arpeggio);
  // The left neighbour ends at 112 and the arpeggio adds 5, so the limit is 117; a left edge at
  // 105 needs 117 - 105 + 1 = 13 to stand just past it. The right neighbour starts at 300, so a
  // right edge at 310 needs -11 and ends at 299.
  const struct {
    int left, right, result, correction;
  } cases[] = {
      {150, 162, 1, 0},                   // fits
      {105, 400, 0, 112 + 5 - 105 + 1},  // both sides out: the left is corrected
      {180, 310, 0, 300 - 310 - 1},      // the right side
  };
  for (const auto& c : cases) {
    record::Extent(Rec(dragged))->Assign(c.left, -10, c.right, 26);
    int32_t out = 0;
    EXPECT_EQ(engine->CheckChordMoveLimits(chord, arp, &out), c.result) << c.left;
    EXPECT_EQ(out, c.correction) << c.left;
  }
}

TEST_F(StemTools, StemsUnderATrill) {
  const int a = Quarter(100, 130, 1);
  const int b = Quarter(200, 130, 0);
  const int c = Quarter(300, 130, 1);
  const int trill = Append(kKindTril, 22, {90, -60, 320, -40});
  Put16(Rec(trill), trill::kVoice, 1);
  // Selected beforehand, so the test also shows that the command clears stems that do not qualify.
  Rec(b)[record::kFlags] |= record::kSelected;
  const POINT o = engine->GetStaffOrigin(0);
  RECT r{o.x + 350, o.y - 45, o.x + 50, o.y - 55};  // dragged right to left
  EXPECT_EQ(engine->SelectStemsUnderTrill(0, &r), 0);
  // The caller's rectangle is put in order in place.
  EXPECT_LT(r.left, r.right);
  EXPECT_EQ(Rec(a)[record::kFlags] & record::kSelected, record::kSelected);
  EXPECT_EQ(Rec(b)[record::kFlags] & record::kSelected, 0);  // another voice
  EXPECT_EQ(Rec(c)[record::kFlags] & record::kSelected, record::kSelected);
  // This rectangle lies right of the trill, which ends at 320; with no trill hit, the earlier
  // selection is dropped.
  RECT none{o.x + 1000, o.y, o.x + 1100, o.y + 10};
  engine->SelectStemsUnderTrill(0, &none);
  for (int s : {a, b, c}) EXPECT_EQ(Rec(s)[record::kFlags] & record::kSelected, 0);
}

}  // namespace
