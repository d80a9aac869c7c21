/*
 * Drags selected chord columns through Begin, MoveTo and End and compares the records on each
 * staff, and also covers the custom colour table and CheckDragFits for single records. A record
 * offset counts only on the staff where the cursor stands, so the helpers seek the staff before
 * reading and return to staff 0. A successful Begin keeps the engine busy until End, and the whole
 * drag becomes one undo step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/undo_journal.h"

namespace {

class ColumnDrag : public EditingFixture {
 protected:
  // EditingFixture's own SetUp is not run here: a test that needs a page calls Page with its
  // number of staves, and that also starts the engine.
  void SetUp() override {
    EngineFixture::SetUp();
    std::copy(std::begin(CustomColours), std::end(CustomColours), savedColours_);
  }
  // CustomColours is global and the colour test counts on its starting contents, so the saved copy
  // is put back after every test.
  void TearDown() override {
    std::copy(std::begin(savedColours_), std::end(savedColours_), CustomColours);
    EditingFixture::TearDown();
  }
  void Page(int staves) {
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, staves));
    StartEngine();
  }
  bool OnStaff(int i) { return CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false); }
  // A failed assertion here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test.
  void Staff(int i) { ASSERT_TRUE(OnStaff(i)); }
  // AppendChord returns the note's offset. The column is found by stepping back over the 36 bytes
  // of the stem and the 24 of the column itself, which holds because the chord has one stem with
  // one note.
  int Selected(int x) {
    const int note = AppendChord(x, 4, 130, 0x18);
    const int column = note - 36 - 24;
    Rec(column)[record::kFlags] |= record::kSelected;
    return column;
  }
  int Barline(int x) { return Append(kKindBarl, 32, {x, 0, x + 2, 40}); }
  // Copies the bytes of each staff, so two snapshots compare whole staves and not just the columns
  // moved. On success the cursor is back on staff 0.
  std::vector<std::vector<uint8_t>> AllStaves(int staves) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < staves; ++i) {
      if (!OnStaff(i)) {
        ADD_FAILURE() << "no staff " << i;
        return {};
      }
      out.push_back(StaffBytes());
    }
    EXPECT_TRUE(OnStaff(0));
    return out;
  }
  // The offset belongs to the given staff, so the cursor goes there first; reading from another
  // staff would give a different record's bytes. Returns -1 if the staff can't be reached.
  int LeftOf(int staff, int column) {
    if (!OnStaff(staff)) {
      ADD_FAILURE() << "no staff " << staff;
      return -1;
    }
    const int left = record::Extent(Rec(column))->left;
    EXPECT_TRUE(OnStaff(0));
    return left;
  }

  COLORREF savedColours_[16] = {};
};

TEST_F(ColumnDrag, CustomColours) {
  // The result is 1 for a colour already in the table and 0 for one that had to be stored.
  EXPECT_EQ(AddCustomColor(RGB(240, 240, 255)), 1) << "one of the seven pale colours";
  // 0xFFFFFFFF marks a free slot; slot 7 is the first one after the pale colours.
  EXPECT_EQ(CustomColours[7], 0xFFFFFFFFu);
  EXPECT_EQ(AddCustomColor(RGB(1, 2, 3)), 0);
  EXPECT_EQ(CustomColours[7], RGB(1, 2, 3));
  // Eight more colours fill slots 8 to 15, so the next one finds no free slot.
  for (int i = 8; i < 16; ++i) EXPECT_EQ(AddCustomColor(RGB(10, 10, static_cast<uint8_t>(i))), 0);
  EXPECT_EQ(AddCustomColor(RGB(9, 9, 9)), 0);
  EXPECT_EQ(CustomColours[0], RGB(9, 9, 9)) << "with every slot used the first is replaced";
  EXPECT_EQ(CustomColours[1], RGB(240, 240, 255));
}

TEST_F(ColumnDrag, CheckDragFits) {
  struct Case {
    const char* name;
    std::vector<int> barline;  // left, right; empty for none
    const char* tag;
    int pressLeft, nowLeft, width;
    std::vector<int> after;  // a barline after it
    // out is the shift that makes the record fit. A clef at 101 over a barline ending at 102 needs
    // 2, to start at 103. With the barline ending at 112 the shift is just 5, back to the pressed
    // place at 110. A dynamic ending at 1605 gets -6, so its right edge lands on 1599, while a
    // barline at 1700 gets -101, which puts its left edge there.
    int fits, out;
  };
  // The staff is 1600 wide.
  const Case cases[] = {
      {"clef clear of the barline", {100, 102}, "clef", 110, 130, 8, {}, 1, 0},
      {"clef over the barline before it", {100, 102}, "clef", 110, 101, 8, {}, 0, 2},
      {"barline covering the old place too", {100, 112}, "clef", 110, 105, 8, {}, 0, 5},
      {"clef into the barline after it", {}, "clef", 110, 145, 8, {150, 152}, 0, -4},
      {"barline past the staff end", {}, "barl", 1500, 1700, 2, {}, 0, -101},
      {"barline left of the staff", {}, "barl", 100, -5, 2, {}, 0, 5},
      {"dynamic past the staff end", {}, "dyns", 1500, 1595, 10, {}, 0, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine works on the store, so it goes first, before the store is destroyed and built
    // again for the next case.
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(ScoreFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(Page(1));
    if (!c.barline.empty()) Append(kKindBarl, 32, {c.barline[0], 0, c.barline[1], 40});
    const int kind = std::string(c.tag) == "clef" ? kKindClef : std::string(c.tag) == "barl" ? kKindBarl : kKindDyns;
    const int at = Append(kind, kind == kKindBarl ? 32 : 18, {c.nowLeft, 0, c.nowLeft + c.width, 40});
    if (!c.after.empty()) Append(kKindBarl, 32, {c.after[0], 0, c.after[1], 40});
    engine->draggedRecord = at;
    // The record itself holds the present position and draggedRect the one at the press;
    // CheckDragFits needs both.
    engine->draggedRect.Assign(c.pressLeft, 0, c.pressLeft + c.width, 40);
    int32_t out = 0;
    EXPECT_EQ(engine->CheckDragFits(&out), c.fits);
    EXPECT_EQ(out, c.out);
    // No record counts as dragged any more when the next case tears the engine down.
    engine->draggedRecord = -1;
  }
}

TEST_F(ColumnDrag, OrdersOverThreeStaves) {
  ASSERT_NO_FATAL_FAILURE(Page(3));
  std::vector<int> columns;
  for (int s = 0; s < 3; ++s) {
    ASSERT_NO_FATAL_FAILURE(Staff(s));
    columns.push_back(Selected(300));
    columns.push_back(Selected(500));
  }
  ASSERT_NO_FATAL_FAILURE(Staff(0));
  // History starts after the page is built, so undoing one step can take back the drag but not the
  // setup.
  ASSERT_EQ(UndoStartHistory(store), 1);
  const auto before = AllStaves(3);
  CColumnDragTool& tool = engine->columnDragTool;
  const POINT o = engine->GetStaffOrigin(0);
  RECT area{};
  ASSERT_TRUE(tool.Begin(engine.get(), o.x + 305, o.y, &area));
  EXPECT_TRUE(engine->IsBusy());
  EXPECT_EQ(tool.LowestStaff(), 0);
  EXPECT_EQ(tool.HighestStaff(), 2);
  // Entries are numbered staff by staff, so 0, 2 and 4 are the columns at 300 and 1, 3 and 5 those
  // at 500. The forward order goes left to right across all staves, and the backward order is its
  // exact reverse.
  EXPECT_EQ(tool.ForwardOrder(), (std::vector<int>{0, 2, 4, 1, 3, 5}));
  EXPECT_EQ(tool.BackwardOrder(), (std::vector<int>{5, 3, 1, 4, 2, 0}));
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  EXPECT_FALSE(tool.MoveTo(engine.get(), o.x + 305, o.y + 40, &area, &ctx)) << "x did not change";
  // The press was at 305, so moving to 285 shifts by -20: 300 becomes 280 and 500 becomes 480 on
  // each staff.
  ASSERT_TRUE(tool.MoveTo(engine.get(), o.x + 285, o.y, &area, &ctx));
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(LeftOf(s, columns[2 * s]), 280) << s;
    EXPECT_EQ(LeftOf(s, columns[2 * s + 1]), 480) << s;
  }
  tool.End(engine.get(), o.x + 285, o.y, &area, &ctx);
  EXPECT_FALSE(engine->IsBusy());
  EXPECT_EQ(engine->dragMode, 1);
  for (int s = 0; s < 3; ++s) EXPECT_LT(LeftOf(s, columns[2 * s]), 300) << "dropped where it was moved";
  ASSERT_NE(UndoStep(store, nullptr), 0) << "the drag is one undo step";
  EXPECT_EQ(AllStaves(3), before);
}

// A column whose arpeggio spans two staves takes its partner column along once, whether the
// partner is selected too or not.
TEST_F(ColumnDrag, TwoStaffArpeggioMovesItsPartnerOnce) {
  for (const bool partnerSelected : {true, false}) {
    SCOPED_TRACE(partnerSelected);
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(Page(2));
    int columns[2];
    for (int s = 0; s < 2; ++s) {
      ASSERT_NO_FATAL_FAILURE(Staff(s));
      columns[s] = Selected(300);
      if (s == 1 && !partnerSelected) Rec(columns[s])[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
      // The arpeggio stands right after its column; the column's stem is its member.
      const int stem = columns[s] + column::kSize;
      // The arpeggio is inserted at the stem's offset, which pushes the stem back by
      // arpeggio::kSize; the membership flag is therefore set at that later offset.
      CursorSeekRecord(header, 0, stem);
      uint8_t* arp = CursorInsertRecord(header, 0, arpeggio::kSize, kKindArpg);
      ASSERT_NE(arp, nullptr);
      record::Extent(arp)->Assign(280, 0, 292, 40);
      arp[arpeggio::kFirstStaff] = 0;
      arp[arpeggio::kLastStaff] = 1;
      // Both staves get the same id, which marks the two records as one arpeggio.
      Put16(arp, arpeggio::kId, 91);
      Rec(stem + arpeggio::kSize)[stem::kArpeggio] |= stem::kInArpeggio;
    }
    ASSERT_NO_FATAL_FAILURE(Staff(0));
    const POINT o = engine->GetStaffOrigin(0);
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
    RECT area{};
    ASSERT_TRUE(engine->columnDragTool.Begin(engine.get(), o.x + 305, o.y, &area));
    EXPECT_EQ(engine->columnDragTool.EntryCount(), 1) << "the partner is no entry of its own";
    ASSERT_TRUE(engine->columnDragTool.MoveTo(engine.get(), o.x + 345, o.y, &area, &ctx));
    // The shift is 40, so one move gives 340. A partner moved once for itself and once for the
    // arpeggio would stand at 380.
    EXPECT_EQ(LeftOf(0, columns[0]), 340);
    EXPECT_EQ(LeftOf(1, columns[1]), 340);
    engine->columnDragTool.End(engine.get(), o.x + 345, o.y, &area, &ctx);
    EXPECT_FALSE(engine->IsBusy());
  }
}

TEST_F(ColumnDrag, NoSelectionStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(Page(1));
  AppendChord(300, 4, 130, 0x18);
  // History is on before Begin, so an undo step left behind by the failed start would show up in
  // StoreCanUndo.
  ASSERT_EQ(UndoStartHistory(store), 1);
  RECT area{};
  EXPECT_FALSE(engine->columnDragTool.Begin(engine.get(), 500, 300, &area));
  EXPECT_FALSE(engine->IsBusy());
  EXPECT_EQ(StoreCanUndo(store), 0) << "its undo step was dropped";
}

// A column that would run into a barline refuses the move: every column stays where the last
// accepted move left it, none half-moved.
TEST_F(ColumnDrag, RefusedMoveLeavesEveryColumnAtTheLastPosition) {
  ASSERT_NO_FATAL_FAILURE(Page(2));
  const int a = Selected(300);
  ASSERT_NO_FATAL_FAILURE(Staff(1));
  // The barline from 250 to 252 stands on the second staff alone. It must hold back the first
  // staff's column too, although nothing is in that one's way.
  Barline(250);
  const int b = Selected(300);
  ASSERT_NO_FATAL_FAILURE(Staff(0));
  const POINT o = engine->GetStaffOrigin(0);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  RECT area{};
  ASSERT_TRUE(engine->columnDragTool.Begin(engine.get(), o.x + 300, o.y, &area));
  ASSERT_TRUE(engine->columnDragTool.MoveTo(engine.get(), o.x + 280, o.y, &area, &ctx));
  EXPECT_EQ(LeftOf(0, a), 280);
  EXPECT_EQ(LeftOf(1, b), 280);
  const auto accepted = AllStaves(2);
  // A shift of -60 would carry the second staff's column from 300 to 240, across the barline.
  // MoveTo still returns true here, so its result doesn't tell whether the columns moved.
  ASSERT_TRUE(engine->columnDragTool.MoveTo(engine.get(), o.x + 240, o.y, &area, &ctx));
  EXPECT_EQ(AllStaves(2), accepted) << "the refused step was taken back for every column";
  ASSERT_TRUE(engine->columnDragTool.MoveTo(engine.get(), o.x + 270, o.y, &area, &ctx));
  EXPECT_EQ(LeftOf(0, a), 270) << "the drag carries on from the last accepted place";
  engine->columnDragTool.End(engine.get(), o.x + 270, o.y, &area, &ctx);
}

}  // namespace
