#include <gtest/gtest.h>

#include "score/engine/kind_table.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/controller_graph.h"
#include "score/model/record_fields.h"

namespace {

using palette_tool::kChange;
using palette_tool::kDeleteGroup;
using palette_tool::kHiddenShown;
using palette_tool::kInsert;

// Counts into an int it does not own, so that int must outlive the manager.
class PmPanes : public ControllerGraphManager {
 public:
  explicit PmPanes(int* changes) : changes_(changes) {}
  void StaffChanged(uint32_t) override { ++*changes_; }

 private:
  int* changes_;
};

// Keeps the count here because CreateGraphManager gives its managers away; calls to all of them
// add up in staffChanges.
class PmGraphs : public ControllerGraphService {
 public:
  std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore*) override {
    return std::make_unique<PmPanes>(&staffChanges);
  }
  int ControllerMode() override { return mode; }
  int mode = 0;
  int staffChanges = 0;
};

class PaletteMarksTest : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    // A fatal failure inside a helper returns only from that helper, so the macro is what stops
    // SetUp on a page that was not built.
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    header->tempo = 120;
    header->tempoBeat = 4;
    StartEngine();
  }
  // The first record with a tag in row 0's staff; -1 when none.
  int Find(const char* tag) {
    // The callback returns false at the first match, which ends the walk. The result is an offset,
    // so look it up again once records have been added or removed.
    int found = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, tag)) found = at;
      return found < 0;
    });
    return found;
  }
  int Apply(uint32_t mode, int tool, RECT rect) {
    // Replaces the whole mode word, so a flag such as kHiddenShown lasts only until the next
    // Apply.
    palette.mode = mode;
    return engine->ApplyPaletteTool(tool, &rect, nullptr);
  }
  // Two chords whose stems are selected (or not).
  void TwoChords(bool selected) {
    for (int x : {400, 520}) {
      // AppendChord returns the note's offset; the chord's stem record starts 36 bytes before it.
      const int note = AppendChord(x, 4, 132, 0x18);
      if (selected) Rec(note - 36)[record::kFlags] |= record::kSelected;
    }
  }

  PmGraphs graphs;
  // Declared after graphs so that it is destroyed first, while the service it installed still
  // exists.
  ScopedService<ControllerGraphService> graphsInstalled_{SetControllerGraphService, &graphs};
};

TEST_F(PaletteMarksTest, MetronomeInsertChangeAndDelete) {
  const std::vector<uint8_t> empty = StaffBytes();
  dialog.answer = {4, 96};
  // The staff starts at page x 200, so the click at 700 is staff x 500. With 10 units a line
  // space, the left edge is 500 - 40 = 460 and the right edge 460 + 80 = 540.
  ASSERT_EQ(Apply(kInsert, 16528, RECT{700, 280, 700, 280}), 1);
  EXPECT_EQ(dialog.seen.beat, 4);
  int mark = Find("temk");
  ASSERT_GE(mark, 0);
  // Above the staff, 8 line spacings wide, its left 4 spacings before the click.
  EXPECT_EQ(ExtentOf(Rec(mark)), (std::vector<int>{460, -40, 540, -10}));
  EXPECT_EQ(GetU16(Rec(mark), tempo_mark::kBeatDuration), 4);
  EXPECT_EQ(GetU16(Rec(mark), tempo_mark::kBpm), 96);
  EXPECT_FALSE(Rec(mark)[record::kFlags] & record::kHidden);
  EXPECT_EQ(CursorSlot(header, 0)->current, mark);

  dialog.answer = {3, 60};
  // The same click is staff point (500, -20), inside the extent just checked, so it hits the mark.
  // The values change in place and the offset stays valid.
  EXPECT_EQ(Apply(kChange, 16528, RECT{700, 280, 700, 280}), 1);
  EXPECT_EQ(dialog.seen.tempo, 96) << "the dialog opens on the mark's values";
  EXPECT_EQ(GetU16(Rec(mark), tempo_mark::kBeatDuration), 3);
  EXPECT_EQ(GetU16(Rec(mark), tempo_mark::kBpm), 60);

  EXPECT_EQ(Apply(kDeleteGroup, 16528, RECT{700, 280, 700, 280}), 2);
  EXPECT_EQ(Find("temk"), -1);
  EXPECT_EQ(StaffBytes(), empty);

  ASSERT_EQ(Apply(kInsert | kHiddenShown, 16528, RECT{700, 280, 700, 280}), 1);
  mark = Find("temk");
  ASSERT_GE(mark, 0);
  EXPECT_TRUE(Rec(mark)[record::kFlags] & record::kHidden) << "made hidden while hidden symbols are shown";
}

TEST_F(PaletteMarksTest, CancelledMetronomeDialogChangesNothing) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  dialog.ok = false;
  const std::vector<uint8_t> before = StaffBytes();
  const int steps = UndoEntryCount(store);
  EXPECT_EQ(Apply(kInsert, 16528, RECT{700, 280, 700, 280}), 0);
  // One run shows that the tool got as far as the dialog, so the 0 comes from the cancel and not
  // from an earlier refusal.
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(StaffBytes(), before);
  EXPECT_EQ(UndoEntryCount(store), steps);
}

TEST_F(PaletteMarksTest, LineMarkSpansTheSelectedStemsAboveOrBelow) {
  struct Case {
    int tool;
    const char* tag;
    RECT rect;
    int top, bottom;
  };
  // A rect whose top exceeds its bottom is an upward drag; equal values count as above. The staff
  // is 40 units high, so 70 to 90 and -50 to -30 both leave 30 units between mark and staff.
  const Case cases[] = {
      {16526, "ritt", {700, 350, 760, 300}, 70, 90},   // dragged upward: below the staff
      {16526, "ritt", {700, 300, 760, 350}, -50, -30},
      {16506, "cres", {700, 300, 700, 300}, -50, -30},  // the cresc. word is a line mark
      {16546, "all8", {700, 300, 700, 300}, -50, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Each case gets a new page. Otherwise Find could return the first "ritt" mark when the second
    // case looks for its own.
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    TwoChords(true);
    EXPECT_EQ(Apply(kInsert, c.tool, c.rect), 2);
    const int mark = Find(c.tag);
    ASSERT_GE(mark, 0);
    const ShortRect* e = record::Extent(Rec(mark));
    EXPECT_EQ(e->top, c.top);
    EXPECT_EQ(e->bottom, c.bottom);
    // The dragged rects begin at staff x 500, so reaching 400 shows that the width comes from the
    // selected chords and not from the drag.
    EXPECT_LE(e->left, 400) << "spans the selected stems";
    EXPECT_GE(e->right, 531);
    EXPECT_EQ(Get16(Rec(mark), record::kXOffset), 0);
    EXPECT_EQ(Find("dyns"), -1);
  }
}

TEST_F(PaletteMarksTest, LineMarkWithoutSelectionInsertsNothing) {
  TwoChords(false);
  const std::vector<uint8_t> before = StaffBytes();
  // The same tool and rect insert a mark when the stems are selected, so only the missing
  // selection can explain the refusal.
  EXPECT_EQ(Apply(kInsert, 16526, RECT{700, 300, 760, 350}), 0);
  EXPECT_EQ(StaffBytes(), before);
}

TEST_F(PaletteMarksTest, TempoLineMarksWarnAndCrescendoRefreshesVelocities) {
  TwoChords(true);
  graphs.mode = 0x21;  // tempo graph shown
  for (int tool : {16526, 16527}) {
    // Enabled and cleared for each tool, so that the one message counted belongs to that tool
    // alone.
    graphs.SetTempoWarningEnabled(true);
    messages.shown.clear();
    Apply(kInsert, tool, RECT{700, 300, 760, 350});
    EXPECT_EQ(messages.shown.size(), 1u) << tool;
  }
  graphs.mode = 0x12;  // velocity graph shown as panes
  EXPECT_EQ(graphs.staffChanges, 0);
  Apply(kInsert, 16506, RECT{700, 300, 760, 350});
  EXPECT_EQ(graphs.staffChanges, 1);
  messages.shown.clear();
  // The octave line is the counterexample under the same graph mode: it neither warns nor adds to
  // the count of 1.
  Apply(kInsert, 16546, RECT{700, 300, 760, 350});
  EXPECT_TRUE(messages.shown.isEmpty());
  EXPECT_EQ(graphs.staffChanges, 1);
}

TEST_F(PaletteMarksTest, MarkTakesTheGlyphSizeAndChangeStoresTheSubtype) {
  ASSERT_EQ(Apply(kInsert, 16532, RECT{700, 290, 700, 290}), 1);
  const int mark = Find("pedl");
  ASSERT_GE(mark, 0);
  const int entry = KindTablePlaying.FindByValue(16532);
  const SIZE size = GetScaledGlyphSize(KindTablePlaying.GetEntries(entry)->symbol, 40);
  ASSERT_GT(size.cx, 0);
  const ShortRect* e = record::Extent(Rec(mark));
  EXPECT_EQ(e->right - e->left, size.cx);
  EXPECT_EQ(e->bottom - e->top, size.cy);
  EXPECT_EQ(Get16(Rec(mark), record::kXOffset), size.cx / 2);
  EXPECT_EQ(Rec(mark)[mark::kValue], 1);

  // The right and bottom of this rect are 0, yet the mark is hit, so the left and top corner is
  // enough to point at it. A different tool of the same group rewrites the subtype from 1 to 0.
  EXPECT_EQ(Apply(kChange, 16533, RECT{700 + 1, 290 + 1, 0, 0}), 1);
  EXPECT_EQ(Rec(mark)[mark::kValue], 0) << "the pedal release";
  EXPECT_EQ(engine->PlaceMark("pedl", mark), mark);
  EXPECT_EQ(engine->PlaceMark("temk", mark), -1) << "not a mark of the table";
  EXPECT_EQ(Apply(kDeleteGroup, 16533, RECT{701, 291, 0, 0}), 2);
  EXPECT_EQ(Find("pedl"), -1);
}

TEST_F(PaletteMarksTest, LetteredRehearsalMarksTakeTheLetterSubtype) {
  // Marks tool 16562 as selected (flags[162] = 0x60) without applying it. The inserted tool is
  // 16536, and the selected one makes its subtype 11.
  palette.Select(16562);
  ASSERT_EQ(Apply(kInsert, 16536, RECT{700, 290, 700, 290}), 1);
  const int mark = Find("fing");
  ASSERT_GE(mark, 0);
  EXPECT_EQ(Rec(mark)[mark::kValue], 11);
}

TEST_F(PaletteMarksTest, MarkEditsUndoToTheSameBytes) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  // The selection is part of the record bytes. Getting the same bytes back after the first undo
  // therefore also keeps the stems selected for 16526, which refuses without them.
  TwoChords(true);
  const std::vector<uint8_t> before = StaffBytes();
  for (const auto& [tool, rect] : std::vector<std::pair<int, RECT>>{{16532, {700, 290, 700, 290}},
                                                                     {16526, {700, 300, 760, 350}},
                                                                     {16528, {700, 280, 700, 280}}}) {
    SCOPED_TRACE(tool);
    ASSERT_GT(Apply(kInsert, tool, rect), 0);
    // Without this check an insert that wrote nothing would pass the comparison after the undo.
    ASSERT_NE(StaffBytes(), before);
    ASSERT_EQ(UndoStep(store, nullptr), kUndoStaff);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StaffBytes(), before);
  }
}

}  // namespace
