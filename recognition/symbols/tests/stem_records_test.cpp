/*
 * Checks the bookkeeping of the stem, note and stave records on values built by hand, without a
 * page image. Stems sit in a stave's fixed table and notes in a stem's fixed table, so the cases
 * fill, shift and empty slots and then look at the counts, order indices and boxes that must
 * follow. Limits are tested through ThrownName, which turns a localizer exception into its name
 * for comparison. Each test starts from fresh records, but within a test the steps build on one
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"

namespace {

// The name of the localizer exception `f` throws, or "" when it throws none.
QString ThrownName(const std::function<void()>& f) {
  try {
    f();
  } catch (const CLocExc& e) {
    // Caught through the base class, so one handler serves the whole family; the name carries the
    // offending argument, as in "CLocExc_BadNumStem(256)". Other exception types pass through and
    // fail the test.
    return e.GetName();
  }
  return QString();
}

CLocStem StemAt(int left) {
  CLocStem s;
  s.stem = RECT{left, 10, left + 2, 60};
  return s;
}

TEST(StemSlots, AppendFillsAtMost255Slots) {
  auto stave = std::make_unique<CLocStave>();
  for (int i = 0; i < 255; ++i) stave->AppendStem().stem.left = i;
  // With 255 stems in use, append, insert at an index and sorted insert all refuse alike and leave
  // the count unchanged.
  EXPECT_EQ(ThrownName([&] { stave->AppendStem(); }), "CLocExc_NoEmptyStem");
  EXPECT_EQ(stave->StemCount(), 255);
  EXPECT_EQ(ThrownName([&] { stave->InsertStemAt(0, StemAt(1)); }), "CLocExc_NoEmptyStem");
  CLocStem extra = StemAt(1);
  EXPECT_EQ(ThrownName([&] { stave->InsertStemSorted(extra); }), "CLocExc_NoEmptyStem");
  EXPECT_EQ(stave->StemCount(), 255);
}

TEST(StemSlots, GetStemReachesEverySlotAndNoFurther) {
  auto stave = std::make_unique<CLocStave>();
  for (int i = 0; i < 3; ++i) stave->AppendStem().stem = RECT{i, 0, i + 1, 9};
  // Slot 255 is readable with three stems in use: GetStem is bounded by the table's 256 slots, not
  // by StemCount. An unused slot holds reset values.
  const CLocStem& last = stave->GetStem(255);
  EXPECT_TRUE(IsRectEmpty(last.stem));
  EXPECT_EQ(last.flagSearch, 1);
  EXPECT_EQ(last.notes[0].accidental, -1);
  const struct {
    int n;
    const char* name;
  } cases[] = {{256, "CLocExc_BadNumStem(256)"}, {-1, "CLocExc_BadNumStem(-1)"}};
  for (const auto& c : cases) EXPECT_EQ(ThrownName([&] { stave->GetStem(c.n); }), c.name);
  // The name does not prove that the index field is set, so it is read here. The loop above has
  // already established that 256 throws.
  try {
    stave->GetStem(256);
  } catch (const CLocExc_BadNumStem& e) {
    EXPECT_EQ(e.index, 256);
  }
}

TEST(StemSlots, RemovalsMoveLaterStemsDownAndResetTheFreedSlot) {
  auto stave = std::make_unique<CLocStave>();
  for (int i = 0; i < 5; ++i) stave->AppendStem().stem = RECT{100 - i, 0, 102 - i, 50};
  stave->RemoveStem(0);
  ASSERT_EQ(stave->StemCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stave->GetStem(i).stem.left, 100 - (i + 1));
  EXPECT_TRUE(IsRectEmpty(stave->GetStem(4).stem));
  stave->RemoveStem(3);
  EXPECT_EQ(stave->StemCount(), 3);
  EXPECT_TRUE(IsRectEmpty(stave->GetStem(3).stem));
  // RemoveStem is bounded by the stems in use: with three left, index 3 throws although GetStem(3)
  // still answers.
  const int bad[] = {3, -1};
  for (int n : bad) EXPECT_EQ(ThrownName([&] { stave->RemoveStem(n); }), QString("CLocExc_BadNumStem(%1)").arg(n));
}

TEST(StemSlots, InsertionsKeepDecreasingLeftEdges) {
  auto stave = std::make_unique<CLocStave>();
  for (int left : {300, 200, 100}) stave->AppendStem().stem = RECT{left, 0, left + 2, 50};
  CLocStem moved = StemAt(150);
  stave->InsertStemSorted(moved);
  CLocStem first = StemAt(400);
  stave->InsertStemSorted(first);
  CLocStem last = StemAt(50);
  stave->InsertStemSorted(last);
  const int expected[] = {400, 300, 200, 150, 100, 50};
  ASSERT_EQ(stave->StemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stave->GetStem(i).stem.left, expected[i]) << i;
  // The sorted insert marks the caller's own record as well as the stored copy.
  EXPECT_EQ(moved.moved, 1);
  EXPECT_EQ(stave->GetStem(3).moved, 1);
  // An index equal to the count appends; with seven stems then in use, 8 would leave a gap and
  // throws.
  stave->InsertStemAt(6, StemAt(10));
  EXPECT_EQ(stave->GetStem(6).stem.left, 10);
  EXPECT_EQ(ThrownName([&] { stave->InsertStemAt(8, StemAt(5)); }), "CLocExc_BadNumStem(8)");
  // A slot of the table itself may be inserted.
  stave->InsertStemAt(0, stave->GetStem(2));
  // Shifting puts the stem at 300 into slot 2, the slot the argument refers to, so the value must
  // be taken before the shift.
  EXPECT_EQ(stave->GetStem(0).stem.left, 200);
  EXPECT_EQ(stave->GetStem(1).stem.left, 400);
  EXPECT_EQ(stave->GetStem(3).stem.left, 200);
}

TEST(StemNotes, SortOrdersByPositionThenRightSideFirst) {
  CLocStem s;
  s.AddNote(134, RECT{0, 0, 10, 8});
  s.AddNote(130, RECT{0, 20, 10, 28});
  s.AddNote(134, RECT{12, 0, 22, 8});
  s.notes[0].leftSide = s.notes[1].leftSide = 1;
  s.SortNotes();
  EXPECT_EQ(s.leftHeads, 2);
  EXPECT_EQ(s.rightHeads, 1);
  const int order[] = {2, 0, 1, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ordered[i], order[i]) << i;
  // Removing an ordered note drops its entry, re-points the later slots and empties the last.
  s.RemoveNote(0);
  EXPECT_EQ(s.noteCount, 2);
  // The order 2, 0, 1 loses note 0 and becomes 2, 1; both notes moved down one slot, which gives
  // 1, 0.
  EXPECT_EQ(s.ordered[0], 1);
  EXPECT_EQ(s.ordered[1], 0);
  EXPECT_EQ(s.ordered[2], -1);
  EXPECT_EQ(s.leftHeads, 1);
  EXPECT_EQ(s.notes[2].used, 0);
  EXPECT_EQ(ThrownName([&] { s.RemoveNote(2); }), "CLocExc_BadNumNote(2)");
  EXPECT_EQ(ThrownName([&] { s.GetNote(16); }), "CLocExc_BadNumNote(16)");
}

TEST(StemNotes, AddNoteFillsSixteenSlotsAndWidensTheExtent) {
  CLocStem s;
  for (int i = 0; i < 16; ++i) s.AddNote(120 + i, RECT{10, 100 - 5 * i, 20, 106 - 5 * i});
  EXPECT_EQ(s.noteCount, 16);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.wholeNote, 1);
  // The top comes from the last note, 100 - 75 = 25, and the bottom from the first, 106.
  EXPECT_EQ(s.extent, (RECT{10, 25, 20, 106}));
  EXPECT_EQ(s.stem, s.extent);
  EXPECT_EQ(ThrownName([&] { s.AddNote(140, RECT{0, 0, 1, 1}); }), "CLocExc_NoEmptyNote");
}

TEST(StemNotes, RemovingNotesOfAKindUpdatesTheExtent) {
  CLocStem s;
  s.stem = RECT{50, 0, 52, 100};
  s.AddNote(128, RECT{40, 90, 52, 100});
  s.AddNote(136, RECT{40, 200, 52, 210});
  // AddNote changes the stem, so the line is put back before the extent is computed.
  s.stem = RECT{50, 0, 52, 100};
  s.notes[0].kind = 1;
  s.notes[1].accidental = 0x80;
  s.notes[1].accidentalRect = RECT{20, 190, 30, 215};
  s.UpdateExtent(true);
  EXPECT_EQ(s.headsRect, (RECT{20, 90, 52, 215}));
  EXPECT_EQ(s.extent, (RECT{20, 0, 52, 215}));
  s.RemoveNotesOfKind(1);  // drops the open head
  EXPECT_EQ(s.noteCount, 1);
  // The box left belongs to the note whose kind is 1; the other went together with its accidental.
  EXPECT_EQ(s.headsRect, (RECT{40, 90, 52, 100}));
}

TEST(StemLinks, AMissingLinkThrows) {
  CLocStem s;
  EXPECT_EQ(ThrownName([&] { s.GetBeamLink(0); }), "CLocExc_NotRecognizedBeam");
  s.beamLinks[1].found = 1;
  EXPECT_EQ(ThrownName([&] { s.GetBeamLink(1); }), "");
  EXPECT_FALSE(s.HasBeamStack());
  s.beamStacks[1].rightCount = 2;
  EXPECT_TRUE(s.HasBeamStack());
  EXPECT_TRUE(s.HasBeamStackAt(1));
  EXPECT_FALSE(s.HasBeamStackAt(0));
}

TEST(StaveParameters, BuffersAndRunningMeans) {
  CLocalizerBase p;
  EXPECT_EQ(ThrownName([&] { p.GetWorkBuffer(0); }), "CLocExc_BadStaveParamsTrBuf");
  int16_t store[8] = {};
  TrBufTable table;
  for (auto& b : table.buffers) b = store;
  table.length = 8;
  p.trBufs = &table;
  EXPECT_EQ(p.GetWorkBuffer(10).size(), 8u);
  EXPECT_EQ(ThrownName([&] { p.GetWorkBuffer(11); }), "CLocExc_BadStaveParamsTrBufNum(11)");
  p.beamThickness = p.beamSum = 10;
  p.beamWeight = 1;
  // A single beam enters with weight 3, hence 18, and the total weight becomes 4; the 2 is half of
  // that, for rounding.
  EXPECT_EQ(p.AddBeamThickness(6, 1), 7);   // (10 + 18 + 2) / 4
  EXPECT_EQ(p.AddBeamThickness(30, 4), 7);  // four beams add nothing
  p.filledHeadWidth = p.filledHeadSum = 20;
  p.filledHeadCount = 1;
  EXPECT_EQ(p.AddHeadWidth1(23), 22);  // (43 + 1) / 2
  p.pageWidth = 100;
  p.pageHeight = 50;
  RECT r{-5, -1, 120, 50};
  p.ClipRectToPage(&r);
  // Right and bottom are clipped to the last column and row, 99 and 49, not to the page size.
  EXPECT_EQ(r, (RECT{0, 0, 99, 49}));
  EXPECT_EQ(CLocExc_BadRect(1, 2, 3, 4).GetName(), "CLocExc_BadRect(1,2,3,4)");
}

}  // namespace
