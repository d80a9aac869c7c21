/*
 * Saves the staff's bytes, runs an editing tool, undoes one step and demands the same bytes again.
 * The history is started only after the notes are in place, so the undo reaches the tool's edit
 * and not the set-up. The tie and tuplet tests first aim the tool where there are no notes and
 * check that this leaves nothing to undo.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/beam_selection.h"
#include "score/engine/note_address.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/tests/chord_edit_fake.h"
#include "score/model/undo_journal.h"
#include "score/model/undo_kinds.h"

namespace {

// Each tool's edit, undone, gives the staff's bytes back exactly.
class EditUndoBytes : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
  }
  int Quarter(int x, int step) { return AppendChord(x, 4, step, 0x14, 0, 45); }
  // Three eighths in a row with the journal's history started.
  void ThreeEighths() {
    for (int x : {100, 140, 180}) AppendChord(x, 5, 132, 0x19);
    ASSERT_EQ(UndoStartHistory(store), 1);
  }
  // Undoes the last step and compares the staff with the bytes saved before the edit.
  testing::AssertionResult UndoneTo(const std::vector<uint8_t>& before) {
    // An edit without effect would pass the comparison below for nothing, so it is reported as a
    // failure first.
    if (StaffBytes() == before) return testing::AssertionFailure() << "the edit changed nothing";
    if (UndoStep(store, nullptr) == 0) return testing::AssertionFailure() << "nothing to undo";
    // The bytes are read through the cursor's row 0, which is therefore placed on the staff again
    // after the undo.
    if (!CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false)) return testing::AssertionFailure() << "staff gone";
    if (StaffBytes() != before) return testing::AssertionFailure() << "bytes differ after undo";
    return testing::AssertionSuccess();
  }

  FakeChordEditing editing_;
  // The assignment inside the initializer installs the fake before SetUp runs; it must stay below
  // the member it points to.
  ChordEditService* const editingSet_ = storeChordEditing = &editing_;
};

TEST_F(EditUndoBytes, TieTool) {
  const int a = Quarter(100, 130);
  Quarter(200, 130);
  ASSERT_EQ(UndoStartHistory(store), 1);
  const CNoteAddress head(engine.get(), 0, a);
  const int x = engine->GetStaffOrigin(0).x + 102;
  const std::vector<uint8_t> before = StaffBytes();
  // The chords stand at 100 and 200, so a point at 1002 meets neither.
  EXPECT_EQ(engine->ApplyTieTool(16414, x + 900, head.y, CScoreEngine::kModeInsert), 0);
  EXPECT_EQ(StoreCanUndo(store), 0) << "a refused tool keeps no step";
  ASSERT_EQ(engine->ApplyTieTool(16414, x, head.y, CScoreEngine::kModeInsert), 4);
  EXPECT_TRUE(UndoneTo(before));
}

TEST_F(EditUndoBytes, TupletTool) {
  ASSERT_NO_FATAL_FAILURE(ThreeEighths());
  const POINT o = engine->GetStaffOrigin(0);
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(engine->ApplyTupletTool(16499, RECT{o.x + 1200, o.y, o.x + 1300, o.y + 10}, CScoreEngine::kModeInsert),
            0);
  EXPECT_EQ(StoreCanUndo(store), 0);
  // The rectangle from 90 to 200 encloses all three eighths at 100, 140 and 180.
  ASSERT_EQ(engine->ApplyTupletTool(16499, RECT{o.x + 90, o.y - 40, o.x + 200, o.y + 30}, CScoreEngine::kModeInsert),
            2);
  EXPECT_TRUE(UndoneTo(before));
}

TEST_F(EditUndoBytes, BeamNotes) {
  ASSERT_NO_FATAL_FAILURE(ThreeEighths());
  const std::vector<uint8_t> before = StaffBytes();
  // The beaming function is given only the header, so the test opens and closes the undo step
  // around it, which the tool calls above do not need.
  engine->BeginUndoStep(kUndoStaff);
  ASSERT_GT(AutoBeamStaff(header, true), 0);
  engine->EndUndoStep(1);
  EXPECT_TRUE(UndoneTo(before));
}

}  // namespace
