/*
 * These tests drive CScoreEngine against small pages built in the fixture's store. The first group
 * covers engine state: undo steps that record when the engine is idle and do nothing when it is
 * busy, and the lookup of an engine by its score header. It then covers the default clefs and edge
 * barlines put into the staves of a system, read back through spare row 3 so that row 0's position
 * can be checked as well. The second group places clefs and key signatures on a staff 80 high and
 * compares the resulting rectangles with scaled glyph sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/engine/glyph_metrics.h"
#include "score/engine/score_engine.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/undo_journal.h"

namespace {

// The clef values of the first "clef" record of every staff of row 0's system, and the number of
// key signatures found.
std::vector<int> StaffClefs(ScoreHeader* header, int staves, int* keys) {
  std::vector<int> clefs;
  *keys = 0;
  for (int st = 0; st < staves; ++st) {
    // Row 3 does the reading, so the caller's row 0 stays where it was and can still be checked
    // afterwards.
    CursorSeekStaff(header, 3, 0, 0, 0, st, 0, false);
    // A staff without a clef leaves -1 in the list, so a missing clef fails the comparison instead
    // of shortening it.
    int value = -1;
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      // The test for a negative value keeps the first clef; later clefs in the same staff do not
      // overwrite it.
      if (RecordGetKind(rec) == kKindClef && value < 0) value = rec[clef::kValue];
      if (RecordGetKind(rec) == kKindKysg) ++*keys;
      return true;
    });
    clefs.push_back(value);
  }
  CursorLeavePart(header, 3);
  return clefs;
}

}  // namespace

class ScoreEngineState : public EngineFixture {};

TEST_F(ScoreEngineState, FreshEngineIsIdleAndItsUndoStepsRecord) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  ASSERT_EQ(UndoStartHistory(store), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // The baseline is taken after the history has started, so that only entries added by the step
  // are counted below.
  const int entries = UndoEntryCount(store);
  CScoreEngine engine(store, header);
  EXPECT_FALSE(engine.IsBusy());
  EXPECT_EQ(engine.currentVoice, 1);
  EXPECT_EQ(engine.draggedRecord, -1);
  EXPECT_EQ(engine.highlight.Cell(0, 0).column, -1);
  EXPECT_EQ(engine.highlight.Begin(), engine.highlight.End());
  EXPECT_EQ(FindScoreEngine(header), &engine);
  EXPECT_EQ(engine.BeginUndoStep(512), 512);
  // The step number given to BeginUndoStep comes back here, although the argument is 1.
  EXPECT_EQ(engine.EndUndoStep(1), 512);
  EXPECT_EQ(UndoEntryCount(store), entries + 3) << "the staff before, the cursor image, the staff after";
}

// A dragged record or columns held by the drag tool are each enough to make the engine busy. Both
// undo calls then answer 1 instead of the step number 512, and the entry count does not move.
TEST_F(ScoreEngineState, BusyEngineLeavesTheJournalAlone) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  ASSERT_EQ(UndoStartHistory(store), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int entries = UndoEntryCount(store);
  CScoreEngine engine(store, header);
  struct Case {
    int dragged;
    int columns;
  };
  for (const Case c : {Case{40, 0}, Case{-1, 2}}) {
    engine.draggedRecord = c.dragged;
    for (int i = 0; i < c.columns; ++i) engine.columnDragTool.Add(i);
    EXPECT_TRUE(engine.IsBusy());
    EXPECT_EQ(engine.BeginUndoStep(512), 1);
    EXPECT_EQ(engine.EndUndoStep(1), 1);
    // Both causes are reset after each round, so the second case is busy through its two columns
    // alone and not through record 40.
    engine.draggedRecord = -1;
    engine.columnDragTool.Clear();
  }
  EXPECT_EQ(UndoEntryCount(store), entries);
}

TEST_F(ScoreEngineState, FindScoreEngineForgetsDestroyedEngines) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  { CScoreEngine engine(store, header); }
  // The braces above have already ended the engine's life, while the header it was registered
  // under still exists.
  EXPECT_EQ(FindScoreEngine(header), nullptr);
}

TEST_F(ScoreEngineState, DefaultClefsOfSystemTypes) {
  struct Case {
    int type, staves;
    std::vector<int> clefs;
  };
  // For type 6 only staves 1 and 2 differ from clef 1, however many staves there are: three staves
  // give 1, 2, 9, and 36 staves give 1, 2, 9 followed by 33 ones.
  const std::vector<int> many(36, 1);
  std::vector<int> typeSixMany = many;
  typeSixMany[1] = 2;
  typeSixMany[2] = 9;
  for (const Case& c : {Case{6, 3, {1, 2, 9}}, Case{7, 3, {1, 1, 1}}, Case{6, 36, typeSixMany}}) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.staves);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, c.staves, 40));
    CScoreEngine engine(store, header);
    EXPECT_EQ(engine.InsertDefaultClefs(c.type), 1);
    int keys = 0;
    EXPECT_EQ(StaffClefs(header, c.staves, &keys), c.clefs);
    EXPECT_EQ(keys, 0);
    // Filling all the staves must leave row 0 on the staff where it began.
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  }
}

TEST_F(ScoreEngineState, StaffEdgeBarlinesInEveryStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 3, 40));
  // Row 0 starts on the middle staff, so a pass that left it on the first or last staff would show
  // in the index check below.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  CScoreEngine engine(store, header);
  EXPECT_EQ(engine.PlaceStaffEdgeBarlines(), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  for (int st = 0; st < 3; ++st) {
    CursorSeekStaff(header, 3, 0, 0, 0, st, 0, false);
    std::vector<int> types;
    std::vector<int> lefts;
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      if (RecordGetKind(rec) == kKindBarl) types.push_back(rec[barline::kType]), lefts.push_back(record::Extent(rec)->left);
      return true;
    });
    // Each staff holds exactly two barlines of the same type, and the first in the stream lies to
    // the left of the second.
    EXPECT_EQ(types, (std::vector<int>{129, 129})) << st;
    ASSERT_EQ(lefts.size(), 2u);
    EXPECT_LT(lefts[0], lefts[1]);
  }
  CursorLeavePart(header, 3);
}

class ScorePlacement : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The height of 80 fixes the expected numbers in these tests, for example a line spacing of 80
    // / 4 = 20.
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
  }
};

TEST_F(ScorePlacement, ClefRectangles) {
  CScoreEngine engine(store, header);
  struct Case {
    int type, top, symbol;
  };
  const int h = 80;
  int x = 10 - 150;  // each clef well clear of the one before it
  // Integer division rounds toward zero: 80 x -30 + 50 is -2350, and divided by 100 that gives
  // -23, not -24.
  for (const Case c : {Case{1, -23 /* (80 x -30 + 50) / 100 */, 24}, Case{2, 0, 25}, Case{8, 0, 25},
                       Case{7, -23, 24}, Case{200, -23, 24}, Case{130, 6 /* small bass clef */, 28}}) {
    SCOPED_TRACE(c.type);
    x += 150;
    const int at = Append(kKindClef, 18);
    Rec(at)[clef::kValue] = static_cast<uint8_t>(c.type);
    ASSERT_EQ(engine.PlaceClef(at, x, 0), at);
    const ShortRect r = *record::Extent(Rec(at));
    const SIZE size = GetScaledGlyphSize(c.symbol, h);
    // Type 8 uses the same glyph as type 2 but sits one line spacing higher, so its top is 0 - 20
    // = -20.
    const int lift = c.type == 8 ? 20 : 0;  // line spacing of a staff of height 80
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, c.top - lift);
    EXPECT_EQ(r.bottom - r.top, size.cy);
    // Type 7 has the glyph of type 1, yet its rectangle is 10 wider on the right.
    EXPECT_EQ(r.right, x + size.cx + (c.type == 7 ? 10 : 0));
  }
  EXPECT_EQ(engine.PlaceClef(-1, 0, 0), -1);
}

TEST_F(ScorePlacement, APlacedClefMovesClearOfTheItemBeforeIt) {
  CScoreEngine engine(store, header);
  const int first = Append(kKindClef, 18);
  Rec(first)[clef::kValue] = 1;
  ASSERT_EQ(engine.PlaceClef(first, 10, 0), first);
  const int firstRight = record::Extent(Rec(first))->right;
  const int second = Append(kKindClef, 18);
  Rec(second)[clef::kValue] = 2;
  // The same x of 10 is asked for again; the call still returns the record's offset although the
  // clef ends up further right.
  ASSERT_EQ(engine.PlaceClef(second, 10, 0), second);
  EXPECT_GT(record::Extent(Rec(second))->left, firstRight) << "placed over the first clef, moved clear of it";
}

TEST_F(ScorePlacement, KeySignatureCountsAreClampedToTheTable) {
  CScoreEngine engine(store, header);
  struct Case {
    int previous, naturals, type, count, clefType;
    int accidentals;  // expected width in accidentals
  };
  const int sharp = GetScaledGlyphSize(31, 80).cx;
  // A count of 255 is drawn as 7 accidentals, and a clef type of 255 must still give a usable
  // rectangle. The naturals stay at 0, so the width comes from the new accidentals alone.
  for (const Case c : {Case{0, 0, 16, 3, 1, 3}, Case{0, 0, 16, 255, 1, 7}, Case{0, 0, 1, 2, 255, 2}}) {
    const int at = Append(kKindKysg, 24);
    uint8_t* rec = Rec(at);
    rec[key_sig::kPreviousType] = static_cast<uint8_t>(c.previous);
    rec[key_sig::kNaturals] = static_cast<uint8_t>(c.naturals);
    rec[key_sig::kType] = static_cast<uint8_t>(c.type);
    rec[key_sig::kCount] = static_cast<uint8_t>(c.count);
    rec[key_sig::kClef] = static_cast<uint8_t>(c.clefType);
    ASSERT_EQ(engine.PlaceKeySignature(at, 100, 0), at);
    const ShortRect r = *record::Extent(Rec(at));
    // Earlier signatures already stand at 100, but unlike a clef this one keeps the x it was
    // given.
    EXPECT_EQ(r.left, 100);
    const int width = c.type == 16 ? sharp : GetScaledGlyphSize(35, 80).cx;
    EXPECT_EQ(r.right, 100 + c.accidentals * width) << c.count;
  }
}
