/*
 * Checks how the palette's eraser tool puts marks on a selection of stems and takes them off
 * again. The fixture fills two staves with the same mix of selected and unselected stems, and Run
 * sets the fake palette's tool and mode before it hands a page point to a fresh CSymbolEraser. The
 * tests then read stem bytes or count record tags straight from the staff streams. Cursor row 0 is
 * shared by the helpers, which move it, so an offset given to Rec refers to the staff of the last
 * seek.
 */
#include "score/engine/symbol_eraser.h"

#include <gtest/gtest.h>

#include "settings/settings_records.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/record_fields.h"

namespace {

using palette_tool::kDeleteGroup;
using palette_tool::kInsert;

// Offsets of the stems made on one staff.
struct SeStaff {
  std::vector<int> selected;  // selected stems with notes
  int rest = -1;              // a selected rest
  // A stem with a note but without the selected flag, to show what stays outside a selection.
  int unselected = -1;
  int whole = -1;             // a selected whole note
};

class SymbolEraserTest : public PaletteFixture {
 protected:
  // The document settings are global, so they are saved here and put back in TearDown. Both staves
  // are filled before the engine starts, and row 0 ends on staff 0.
  void SetUp() override {
    PaletteFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    savedSettings_ = theScoreDocumentSettings;
    // A recognisable value: the staccato test looks for 72 in the playback byte of the marked
    // stems.
    theScoreDocumentSettings.articulationValues[0] = 72;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false));
      staves[i] = Fill();
    }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    StartEngine();
  }
  void TearDown() override {
    theScoreDocumentSettings = savedSettings_;
    PaletteFixture::TearDown();
  }
  // Appends to whichever staff row 0 stands on. Chords go to x 400, 520, 640 and 760 and a rest to
  // 880; the one at 760 stays unselected.
  SeStaff Fill() {
    SeStaff s;
    auto select = [&](int note) {
      // AppendChord gives the note's offset, and the stem is the 36 bytes in front of it. The flag
      // goes on the stem, and the stem's offset is what the tests keep.
      Rec(note - 36)[record::kFlags] |= record::kSelected;
      return note - 36;
    };
    s.selected.push_back(select(AppendChord(400, 4, 132, 0x18)));
    s.selected.push_back(select(AppendChord(520, 4, 132, 0x18)));
    s.whole = select(AppendChord(640, 1, 132, 0x18));
    s.unselected = AppendChord(760, 4, 132, 0x18) - 36;
    const int column = Append(kKindVrte, 24, {880, -10, 892, 26});
    Rec(column)[16] = 1;
    s.rest = Append(kKindStem, 36, {880, -30, 891, 25});
    Rec(s.rest)[stem::kDuration] = 4;
    Rec(s.rest)[stem::kFlags] = 0x08;
    Rec(s.rest)[record::kFlags] |= record::kSelected;
    return s;
  }
  // Leaves row 0 on the given staff. The offset is a byte position, so it holds only while no
  // record before it is added, removed or resized.
  uint8_t* StemOf(int staff, int offset) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    return Rec(offset);
  }
  int Run(int tool, uint32_t mode, POINT point) {
    // StemOf and CountTags leave row 0 wherever they last looked, so the run starts by going back
    // to staff 0.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    palette.flags.fill(0);
    palette.Select(tool);
    palette.mode = mode;
    CSymbolEraser eraser(engine.get(), 0);
    return eraser.Run(&point);
  }
  int CountTags(int staff, const char* tag) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    int n = 0;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }

  SeStaff staves[2];

 private:
  ScoreDocumentSettings savedSettings_{};
};

TEST_F(SymbolEraserTest, StaccatoGoesAboveOrBelowOnEverySelectedStemWithNotes) {
  // The first stem spans -30..25 of the staff at 300: its middle lies at page y 297.
  for (const auto& [y, value] : std::vector<std::pair<int, int>>{{310, 0xC0}, {285, 0x80}}) {
    SCOPED_TRACE(y);
    // Page x 605 is staff x 405, next to the first stem at 400. One click sets the side for the
    // whole selection: 310 lies below the middle at 297 and gives 0xC0, 285 lies above it and
    // gives 0x80. The second pass meets stems that still hold 0xC0, so it also shows that bit 0x40
    // is cleared again.
    EXPECT_EQ(Run(16434, kInsert, POINT{605, y}), 1);
    for (int staff : {0, 1}) {
      for (int s : staves[staff].selected) {
        EXPECT_EQ(StemOf(staff, s)[stem::kArticulations], value) << staff;
        EXPECT_EQ(StemOf(staff, s)[stem::kStaccatoPlayback], 72);
      }
      EXPECT_EQ(StemOf(staff, staves[staff].rest)[stem::kArticulations], 0) << "rests are left alone";
      EXPECT_EQ(StemOf(staff, staves[staff].unselected)[stem::kArticulations], 0);
    }
  }
  EXPECT_EQ(Run(16434, kInsert, POINT{1500, 310}), 0) << "not on a stem";
  EXPECT_EQ(Run(16434, kDeleteGroup, POINT{0, 0}), 1);
  for (int staff : {0, 1})
    for (int s : staves[staff].selected) EXPECT_EQ(StemOf(staff, s)[stem::kArticulations], 0);
}

TEST_F(SymbolEraserTest, TremoloSkipsWholeNotesAndBrevesAndSelectedSystemCountsEveryStem) {
  // With this bit set in the system block, the stem at 760 gets the tremolo without being
  // selected. The whole note and the rest stay at 0 although both are selected.
  header->rows[0].systemBlock[0] |= 0x80;
  EXPECT_EQ(Run(16444, kInsert, POINT{605, 310}), 1);
  for (int staff : {0, 1}) {
    for (int s : staves[staff].selected) EXPECT_EQ(StemOf(staff, s)[stem::kTremolo], 2);
    EXPECT_EQ(StemOf(staff, staves[staff].unselected)[stem::kTremolo], 2) << "the system is selected";
    EXPECT_EQ(StemOf(staff, staves[staff].whole)[stem::kTremolo], 0);
    EXPECT_EQ(StemOf(staff, staves[staff].rest)[stem::kTremolo], 0);
  }
}

TEST_F(SymbolEraserTest, BowsAreDeletedByGroup) {
  for (const auto& [tool, bit] : std::vector<std::pair<int, int>>{{16549, 0x80}, {16550, 0x40}}) {
    SCOPED_TRACE(tool);
    // The byte holds more than the bowing, so inserting must add one bit and deleting must clear
    // just that bit: 0x23 becomes 0xA3 or 0x63 and then 0x23 again.
    StemOf(0, staves[0].selected[0])[stem::kFermataBowing] = 0x23;  // fermata below, a kept bit
    EXPECT_EQ(Run(tool, kInsert, POINT{605, 310}), 1);
    EXPECT_EQ(StemOf(0, staves[0].selected[0])[stem::kFermataBowing], 0x23 | bit);
    EXPECT_EQ(Run(tool, kDeleteGroup, POINT{0, 0}), 1);
    EXPECT_EQ(StemOf(0, staves[0].selected[0])[stem::kFermataBowing], 0x23);
    EXPECT_EQ(StemOf(1, staves[1].selected[1])[stem::kFermataBowing], 0);
  }
}

TEST_F(SymbolEraserTest, TrillsAreInsertedAndRemoved) {
  // The point is on no stem, yet the insertion succeeds. Three trills per staff match its three
  // selected stems with notes, the whole note among them.
  EXPECT_EQ(Run(16440, kInsert, POINT{1500, 100}), 1);
  EXPECT_EQ(CountTags(0, "tril"), 3);
  EXPECT_EQ(CountTags(1, "tril"), 3);
  // The inserted trills are not selected: select them for the removal.
  for (int staff : {0, 1}) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "tril") || TagIs(rec, "tri-")) rec[record::kFlags] |= record::kSelected;
      return true;
    });
  }
  EXPECT_EQ(Run(16440, kDeleteGroup, POINT{0, 0}), 1);
  EXPECT_EQ(CountTags(0, "tril") + CountTags(0, "tri-") + CountTags(1, "tril") + CountTags(1, "tri-"), 0);
}

TEST_F(SymbolEraserTest, ClearKeepsTiesAndDynamicsWhenAsked) {
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int s = staves[0].selected[0];
  Rec(s)[stem::kArticulations] = 0x80;
  Rec(s)[stem::kTremolo] = 1;
  // The dynamic and the tie are appended behind the chords, so removing them does not shift the
  // stem at offset s.
  const int dyn = Append(kKindDyns, 18, {900, 50, 920, 70});
  Rec(dyn)[record::kFlags] |= record::kSelected;
  const int tie = Append(kKindTieb, 42, {950, 0, 990, 20});
  Rec(tie)[record::kFlags] |= record::kSelected;
  // The order matters: the first pass must leave the dynamic in place so that the second, with no
  // options, has it to remove.
  for (int options : {CSymbolEraser::kKeepTies | CSymbolEraser::kKeepDynamics, 0}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    CSymbolEraser eraser(engine.get(), 0);
    eraser.options = options;
    EXPECT_EQ(eraser.Run(nullptr), 1);
    EXPECT_EQ(StemOf(0, s)[stem::kArticulations], 0);
    EXPECT_EQ(StemOf(0, s)[stem::kTremolo], 0);
    EXPECT_EQ(CountTags(0, "dyns"), options ? 1 : 0);
    if (options) {
      EXPECT_EQ(CountTags(0, "tieb"), 1);
    }
  }
}

TEST_F(SymbolEraserTest, EraserEditUndoesToTheSameBytes) {
  // History starts before the snapshot and the edit, so a single undo step leads back to the saved
  // bytes. The check that the bytes changed keeps an edit without effect from passing.
  ASSERT_EQ(UndoStartHistory(store), 1);
  const std::vector<uint8_t> before = StaffBytes();
  ASSERT_EQ(Run(16435, kInsert, POINT{605, 310}), 1);
  ASSERT_NE(StaffBytes(), before);
  ASSERT_GT(UndoStep(store, nullptr), 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(StaffBytes(), before);
}

}  // namespace
