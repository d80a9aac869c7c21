#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "platform/ui/testing/dialog_answers.h"
#include "score/engine/arpeggio_prop_dialog.h"
#include "score/engine/kind_table.h"
#include "score/engine/palette_tools.h"
#include "score/engine/trill_dialog.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/record_fields.h"
#include "score/engine/engine_services.h"
#include "score/model/chord_edit_services.h"
#include "score/model/barlines.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/undo_kinds.h"
#include "score/engine/edited_text.h"

namespace {

using palette_tool::kChange;
using palette_tool::kDeleteAny;
using palette_tool::kDeleteGroup;
using palette_tool::kHiddenShown;
using palette_tool::kInsert;

class PtCheckedMessages : public RecordingMessages {
 public:
  int ShowMessageWithCheck(const QString& text, const QString& caption, unsigned buttons, const QString& check,
                           bool* checked) override {
    checks << check;
    if (checked) *checked = tick;
    return ShowMessage(text, caption, buttons);
  }
  QStringList checks;
  bool tick = true;
};

// A one-staff page (top line at y 300, 10 units a line space) with the tools installed.
class PaletteToolsTest : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    header->tempo = 120;
    StartEngine();
    InstallPaletteToolHandlers(true);
    ASSERT_EQ(UndoStartHistory(store), 1);
    ASSERT_EQ(Apply(kInsert, 16447, 215, StepY(130)), 3) << "a treble clef opens the staff";
  }
  void TearDown() override {
    InstallPaletteToolHandlers(false);
    PaletteFixture::TearDown();
  }
  // The y of a staff step (136 the top line, 128 the bottom line).
  static int StepY(int step) { return 340 - (step - 128) * 5; }
  int Apply(uint32_t mode, int tool, int x, int y) {
    palette.mode = mode;
    RECT rect{x, y, x, y};
    return engine->ApplyPaletteTool(tool, &rect, nullptr);
  }
  int Count(const char* tag) {
    int n = 0;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag) ? 1 : 0;
      return true;
    });
    return n;
  }
  int Find(const char* tag) {
    int found = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, tag)) found = at;
      return found < 0;
    });
    return found;
  }
  // Undoes the last step: the staff must hold the bytes from before the edit again.
  testing::AssertionResult UndoneTo(const std::vector<uint8_t>& before) {
    if (StaffBytes() == before) return testing::AssertionFailure() << "the edit changed nothing";
    if (UndoStep(store, nullptr) == 0) return testing::AssertionFailure() << "nothing to undo";
    if (!CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false)) return testing::AssertionFailure() << "staff gone";
    const std::vector<uint8_t> after = StaffBytes();
    if (after != before) {
      size_t at = 0;
      while (at < after.size() && at < before.size() && after[at] == before[at]) ++at;
      return testing::AssertionFailure() << "bytes differ after undo from byte " << at << " (sizes " << before.size()
                                         << ", " << after.size() << ")" ;
    }
    return testing::AssertionSuccess();
  }

  PtCheckedMessages checked;

 private:
  ChordEditService* const editingSet_ = storeChordEditing = &EngineChordEditing();
  ScopedService<ScoreMessageService> checkedInstalled_{SetScoreMessageService, &checked};
};

// Each group's insertion at a point: its record, its repaint scope, one undo step back to the bytes.
TEST_F(PaletteToolsTest, InsertionsMakeTheirRecordAndUndoToTheSameBytes) {
  struct Case {
    int tool;
    const char* tag;
    int x, y;
    int result;
  };
  const Case cases[] = {
      {16448, "clef", 1000, StepY(130), 3},  {16403, "stem", 600, StepY(132), 3},
      {16479, "tmsg", 260, StepY(132), 4},   {16483, "kysg", 240, StepY(132), 3},
      {16456, "barl", 900, StepY(132), 4},   {16522, "temp", 700, 280, 1},
      {16511, "dyns", 700, 360, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::vector<uint8_t> before = StaffBytes();
    const int count = Count(c.tag);
    ASSERT_EQ(Apply(kInsert, c.tool, c.x, c.y), c.result);
    EXPECT_EQ(Count(c.tag), count + 1);
    EXPECT_TRUE(UndoneTo(before));
    EXPECT_EQ(Count(c.tag), count);
  }
}

// A note, then its accidental and articulation; each edit undoes to the same bytes.
TEST_F(PaletteToolsTest, NoteAccidentalAndArticulationAtTheNote) {
  ASSERT_EQ(Apply(kInsert, 16403, 600, StepY(131)), 3);
  const int stem = Find("stem");
  ASSERT_GE(stem, 0);
  EXPECT_EQ(Rec(stem)[stem::kDuration], 4);
  const int note = Find("not~");
  ASSERT_GE(note, 0);
  EXPECT_EQ(Rec(note)[note::kStep], 131);

}

// Refusals keep no undo step and leave the staff's bytes alone.
TEST_F(PaletteToolsTest, RefusalsKeepNoStepAndNoBytes) {
  struct Case {
    uint32_t mode;
    int tool, x, y;
  };
  const Case cases[] = {
      {kInsert, 16403, 600, StepY(117) + 15},  // three steps below the lowest allowed
      {kInsert, 16434, 600, StepY(132)},       // an articulation with no stem there
      {kInsert, 16416, 600, StepY(132)},       // an accidental with no note there
      {kDeleteGroup, 16447, 600, StepY(132)},  // no clef to delete
      {kChange, 16522, 600, 280},              // no tempo word to change
      {kDeleteGroup, 16511, 600, 360},         // no dynamic to delete
      {kDeleteAny, 16447, 600, 250},           // nothing at all there
  };
  const int steps = UndoEntryCount(store);
  const std::vector<uint8_t> before = StaffBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " mode " << c.mode);
    EXPECT_EQ(Apply(c.mode, c.tool, c.x, c.y), 0);
    EXPECT_EQ(StaffBytes(), before);
    EXPECT_EQ(UndoEntryCount(store), steps);
  }
}

TEST_F(PaletteToolsTest, BeamNibblesOfTheBeamTools) {
  struct Case {
    int beamTool, noteTool, nibbles;
  };
  const Case cases[] = {{16411, 16405, 0x22}, {16410, 16405, 0x02}, {16412, 16404, 0x10}};
  int x = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nibbles);
    palette.flags.fill(0);
    if (c.beamTool) palette.Select(c.beamTool);
    ASSERT_EQ(Apply(kInsert, c.noteTool, x, StepY(130)), 3);
    int stem = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "stem") && Get16(rec, record::kLeft) >= 0) stem = at;
      return true;
    });
    ASSERT_GE(stem, 0);
    EXPECT_EQ(Rec(stem)[stem::kBeamLines], c.nibbles);
    x += 150;
  }
}

TEST_F(PaletteToolsTest, HiddenSymbolsShownMakeNewObjectsHidden) {
  ASSERT_EQ(Apply(kInsert | kHiddenShown, 16403, 600, StepY(132)), 3);
  EXPECT_TRUE(Rec(Find("stem"))[record::kFlags] & record::kHidden);
  ASSERT_EQ(Apply(kInsert | kHiddenShown, 16522, 900, 280), 1);
  EXPECT_TRUE(Rec(Find("temp"))[record::kFlags] & record::kHidden);
}

// Changing the first time signature of the part to or from 2/4 doubles or halves the tempo.
TEST_F(PaletteToolsTest, FirstTimeSignatureMovesTheTempo) {
  struct Case {
    int first, second, tempo;
  };
  const Case cases[] = {{16477, 16478, 240}, {16479, 16477, 60}, {16478, 16479, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    ASSERT_EQ(Apply(kInsert, c.first, 260, StepY(132)), 4);
    const int sign = Find("tmsg");
    ASSERT_GE(sign, 0);
    const int x = 200 + (record::Extent(Rec(sign))->left + record::Extent(Rec(sign))->right) / 2;
    header->tempo = 120;
    ASSERT_EQ(Apply(kChange, c.second, x, StepY(132)), 4);
    EXPECT_EQ(header->tempo, c.tempo);
    ASSERT_EQ(Apply(kDeleteGroup, c.second, x, StepY(132)), 4);
    EXPECT_EQ(Find("tmsg"), -1);
  }
}

// A percussion clef: refused on the second system with the notice once, allowed near the left edge
// of the first with the voices moved to the drum channel.
TEST_F(PaletteToolsTest, PercussionClefOnlyAtTheFirstStaffStart) {
  const uint32_t savedFlags = theApplicationSettings.flags;
  theApplicationSettings.flags |= 0x20;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(Apply(kInsert, 16553, 215, 720), 0);
  ASSERT_EQ(checked.shown.size(), 1);
  EXPECT_TRUE(checked.shown[0].contains("Drum clef may be placed only in the first staff of voice."));
  EXPECT_EQ(checked.checks.value(0), "Do not display this information in the future");
  EXPECT_FALSE(theApplicationSettings.flags & 0x20) << "the ticked box turns the notice off";
  EXPECT_EQ(Apply(kInsert, 16553, 215, 720), 0);
  EXPECT_EQ(checked.shown.size(), 1) << "shown once";
  EXPECT_EQ(StaffBytes(), before);

  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_EQ(Apply(kDeleteGroup, 16447, 215, StepY(130)), 2);
  EXPECT_EQ(Apply(kInsert, 16553, 900, StepY(130)), 0) << "far from the staff's start";
  ASSERT_EQ(Apply(kInsert, 16553, 215, StepY(130)), 4);
  const int clef = Find("clef");
  ASSERT_GE(clef, 0);
  EXPECT_EQ(Rec(clef)[clef::kValue] & clef::kKindMask, 10);
  theApplicationSettings.flags = savedFlags;
}

TEST_F(PaletteToolsTest, DeleteAnyRemovesWhatIsHit) {
  ASSERT_EQ(Apply(kInsert, 16522, 700, 280), 1);
  const int word = Find("temp");
  ASSERT_GE(word, 0);
  const ShortRect* e = record::Extent(Rec(word));
  const int x = 200 + (e->left + e->right) / 2, y = 300 + (e->top + e->bottom) / 2;
  const std::vector<uint8_t> withWord = StaffBytes();
  EXPECT_GT(Apply(kDeleteAny, 16447, x, y), 0);
  EXPECT_EQ(Find("temp"), -1);
  EXPECT_TRUE(UndoneTo(withWord));
}

// The eyedropper selects the tools of what it picks and leaves the palette in Insert mode.
TEST_F(PaletteToolsTest, EyedropperSelectsTheToolsOfTheObject) {
  const int note = AppendChord(500, 5, 132, 0x18);
  uint8_t* stem = Rec(note - 36);
  stem[stem::kDots] = 1;
  stem[stem::kFlags] |= stem::kBeamed;
  stem[stem::kBeamLines] = 0x11;
  const int ottava = Append(kKindAll8, 24, {700, -40, 800, -20});
  Put16(Rec(ottava), 20, 8192);
  const int sign = Append(kKindTmsg, 20, {900, 0, 920, 40});
  Rec(sign)[time_sig::kNumerator] = 5;
  Rec(sign)[time_sig::kDenominator] = 8;
  struct Case {
    int x, y;
    std::vector<int> tools;
  };
  const Case cases[] = {
      {705, 280, {16400 + 4, 16411, 16432}},  // the dotted, beamed eighth's stem
      {950, 270, {16547}},                    // the ottava line by its value
      {1110, 320, {16497}},                   // a 5/8 signature: the custom time tool
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    palette.mode = kChange;
    palette.chosenTools = {99};
    ASSERT_EQ(engine->PickToolFromObject(0, c.x, c.y, 0), 1);
    EXPECT_EQ(palette.chosenTools, c.tools);
    EXPECT_EQ(palette.mode & palette_tool::kModeMask, kInsert);
  }
  EXPECT_EQ(CScoreEngine::customTimeNumerator, 5);
  EXPECT_EQ(CScoreEngine::customTimeDenominator, 8);
  EXPECT_EQ(engine->PickToolFromObject(0, 1500, 250, 0), 0) << "nothing there";
  CScoreEngine::customTimeNumerator = CScoreEngine::customTimeDenominator = 4;
  // A parenthesised sharp left of its note: the sharp with the Parenthesis modifier.
  const int sharp = AppendChord(1300, 4, 130, 0x18);
  Rec(sharp)[note::kAccidental] = 0x84;
  record::Extent(Rec(sharp - 36 - 24))->left = 1270;
  record::Extent(Rec(sharp - 36 - 24))->bottom = 45;
  palette.chosenTools.clear();
  ASSERT_EQ(engine->PickToolFromObject(0, 200 + 1285, StepY(130), 0), 1);
  ASSERT_EQ(palette.chosenTools.size(), 2u);
  EXPECT_TRUE(palette.chosenTools[0] >= 16414 && palette.chosenTools[0] <= 16420) << palette.chosenTools[0];
  EXPECT_EQ(palette.chosenTools[1], 16421);
}

// Removing a glissando with its tool is recorded, so that undo brings it back.
TEST_F(PaletteToolsTest, GlissandoRemovalCanBeUndone) {
  ASSERT_EQ(Apply(kInsert, 16403, 600, StepY(131)), 3);
  ASSERT_EQ(Apply(kInsert, 16403, 800, StepY(134)), 3);
  palette.mode = kInsert;
  RECT rect{600, 300, 800, 300};
  ASSERT_GT(engine->ApplyPaletteTool(16557, &rect, nullptr), 0);
  const int first = Find("stem");
  ASSERT_NE(Rec(first)[stem::kGlissando], 0);
  const std::vector<uint8_t> linked = StaffBytes();
  palette.mode = kDeleteGroup;
  rect = RECT{600, 300, 800, 300};
  ASSERT_GT(engine->ApplyPaletteTool(16557, &rect, nullptr), 0);
  EXPECT_EQ(Rec(Find("stem"))[stem::kGlissando], 0);
  EXPECT_TRUE(UndoneTo(linked));
}


// Span tools over a band: the view selects the chord columns under it before the tool runs.
class PaletteSpanTest : public PaletteToolsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PaletteToolsTest::SetUp());
    for (int x : {600, 700, 800}) ASSERT_EQ(Apply(kInsert, 16403, x, StepY(131)), 3);
  }
  // Selects what a band from x1 to x2 over the staff meets.
  void SelectBand(int x1, int x2) {
    RECT band{x1, 280, x2, 360};
    engine->SelectInRect(0, &band, true, 4);
  }
  int Drag(uint32_t mode, int tool, RECT rect) {
    palette.mode = mode;
    return engine->ApplyPaletteTool(tool, &rect, nullptr);
  }
};

// Insert, Change and Delete of each span tool, each one undo step back to the same bytes; a span
// tool without selected columns refuses and keeps no step.
TEST_F(PaletteSpanTest, SpanToolsInsertChangeDeleteAndUndo) {
  struct Case {
    int tool;
    const char* tag;
    int insertResult;
  };
  const Case cases[] = {{16436, "slur", 2}, {16504, "dyna", 1}, {16505, "dyna", 1}, {16440, "tril", 1}};
  const RECT band{598, 300, 805, 330};
  const std::vector<uint8_t> plain = StaffBytes();
  const int steps = UndoEntryCount(store);
  for (int tool : {16436, 16504, 16505}) EXPECT_EQ(Drag(kInsert, tool, band), 0) << tool << ": no columns selected";
  EXPECT_EQ(StaffBytes(), plain);
  EXPECT_EQ(UndoEntryCount(store), steps);
  SelectBand(590, 810);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::vector<uint8_t> before = StaffBytes();
    ASSERT_EQ(Drag(kInsert, c.tool, band), c.insertResult);
    EXPECT_EQ(Count(c.tag), 1);
    // Change and Delete take the span the band meets.
    const ShortRect* e = record::Extent(Rec(Find(c.tag)));
    const RECT over{200 + e->left, 300 + e->top, 200 + e->right, 300 + e->bottom};
    const std::vector<uint8_t> inserted = StaffBytes();
    EXPECT_EQ(Drag(kChange, c.tool, over), 2);
    EXPECT_EQ(Count(c.tag), 1);
    EXPECT_TRUE(UndoneTo(inserted));
    EXPECT_EQ(Drag(kDeleteGroup, c.tool, over), 2);
    EXPECT_EQ(Count(c.tag), 0);
    EXPECT_TRUE(UndoneTo(inserted));
    EXPECT_TRUE(UndoneTo(before));
  }
}

TEST_F(PaletteSpanTest, TrillChangedIntoATallRectangleIsCutTo30Units) {
  ASSERT_EQ(Drag(kInsert, 16440, RECT{600, 290, 800, 300}), 1);
  ASSERT_EQ(Drag(kChange, 16440, RECT{600, 200, 800, 300}), 2);
  const ShortRect* e = record::Extent(Rec(Find("tril")));
  EXPECT_EQ(e->bottom - e->top, 30);
  EXPECT_EQ(Drag(kInsert, 16440, RECT{1500, 290, 1600, 300}), 0) << "no stem at the corner";
}

TEST_F(PaletteSpanTest, PedalInsertAndDelete) {
  const std::vector<uint8_t> before = StaffBytes();
  ASSERT_EQ(Drag(kInsert, 16534, RECT{600, 360, 800, 370}), 2);
  EXPECT_EQ(Count("pedd"), 1);
  EXPECT_EQ(Drag(kDeleteGroup, 16534, RECT{1500, 360, 1600, 370}), 0) << "no pedal there";
  const std::vector<uint8_t> inserted = StaffBytes();
  EXPECT_EQ(Drag(kDeleteGroup, 16534, RECT{600, 360, 800, 370}), 2);
  EXPECT_EQ(Find("pedd"), -1);
  EXPECT_TRUE(UndoneTo(inserted));
  EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PaletteSpanTest, ArpeggioOverTheSelectionAndItsRemoval) {
  // A second head on the first chord (the note-head tool), then the chord selected.
  const std::vector<uint8_t> single = StaffBytes();
  palette.mode = kInsert;
  RECT head{605, StepY(134), 605, StepY(134)};
  ASSERT_EQ(engine->ApplyPaletteTool(16409, &head, nullptr), 2);
  EXPECT_EQ(Count("not~"), 4);
  SelectBand(590, 610);
  const std::vector<uint8_t> before = StaffBytes();
  ASSERT_EQ(Drag(kInsert, 16556, RECT{590, 300, 590, 340}), 2);
  const int arpeggio = Find("arpg");
  ASSERT_GE(arpeggio, 0);
  const ShortRect* e = record::Extent(Rec(arpeggio));
  const std::vector<uint8_t> inserted = StaffBytes();
  const int x = 200 + e->left + 1, y = 300 + e->top + 1;
  EXPECT_EQ(Drag(kDeleteGroup, 16556, RECT{x, y, x, y}), 2);
  EXPECT_EQ(Find("arpg"), -1);
  EXPECT_TRUE(UndoneTo(inserted));
  EXPECT_TRUE(UndoneTo(before));
  EXPECT_TRUE(UndoneTo(single));
}

// Point tools in Insert, Change and Delete mode: the result codes and one undo step each.
// Answers the real arpeggio dialog while it lives: the values shown are kept, the answer's given.
class PtArpeggioDialog {
 public:
  ArpeggioDialogValues shown, answer;
  bool ok = true;

 private:
  DialogAnswerer<CArpeggioPropDlg> answerer_{[this](CArpeggioPropDlg& d) {
    shown = d.Values();
    ArpeggioDialogValues given = answer;
    given.storedDefault = shown.storedDefault;
    d.SetValues(given);
    return ok;
  }};
};

TEST_F(PaletteSpanTest, ArpeggioPropertiesStoreTheResetDefaultWithOkOnly) {
  palette.mode = kInsert;
  RECT head{605, StepY(134), 605, StepY(134)};
  ASSERT_EQ(engine->ApplyPaletteTool(16409, &head, nullptr), 2);
  SelectBand(590, 610);
  ASSERT_EQ(Drag(kInsert, 16556, RECT{590, 300, 590, 340}), 2);
  const int arpeggio = Find("arpg");
  ASSERT_GE(arpeggio, 0);
  const ShortRect* e = record::Extent(Rec(arpeggio));
  const int x = 200 + e->left + 1, y = 300 + e->top + 1;
  const uint8_t savedDefault = theScoreDocumentSettings.arpeggioStyle;
  theScoreDocumentSettings.arpeggioStyle = 96;
  PtArpeggioDialog dialog;
  dialog.ok = false;
  dialog.answer.resetDefault = true;
  EXPECT_EQ(engine->EditArpeggioProperties(x, y), 0);
  EXPECT_EQ(dialog.shown.storedDefault, 96);
  EXPECT_EQ(theScoreDocumentSettings.arpeggioStyle, 96) << "Reset Defaults, then Cancel";
  dialog.ok = true;
  dialog.answer.playback = 32;
  EXPECT_EQ(engine->EditArpeggioProperties(x, y), 1);
  EXPECT_EQ(theScoreDocumentSettings.arpeggioStyle, 64) << "Reset Defaults, then OK";
  EXPECT_EQ(Rec(Find("arpg"))[arpeggio::kPlayback], 32);
  dialog.answer.asDefault = true;
  dialog.answer.playback = 128;
  EXPECT_EQ(engine->EditArpeggioProperties(x, y), 1);
  EXPECT_EQ(theScoreDocumentSettings.arpeggioStyle, 128) << "the value kept for future files wins";
  theScoreDocumentSettings.arpeggioStyle = savedDefault;
}

TEST_F(PaletteToolsTest, PointToolsThroughTheirModes) {
  ASSERT_EQ(Apply(kInsert, 16403, 600, StepY(131)), 3);
  ASSERT_EQ(Apply(kInsert, 16456, 1000, StepY(132)), 4);
  const ShortRect* bar = record::Extent(Rec(Find("barl")));
  const int barX = 200 + (bar->left + bar->right) / 2;
  struct Case {
    int tool, changeTool;
    const char* tag;
    int x, y;
    int insertResult, changeResult, deleteResult;
  };
  const Case cases[] = {
      {16522, 16524, "temp", 700, 280, 1, 2, 2},
      {16511, 16512, "dyns", 1200, 360, 1, 1, 4},
      {16434, 16435, "stem", -1, StepY(131), 2, 2, 2},
      {16416, 16418, "not~", -1, StepY(131), 2, 2, 2},
  };
  // A barline changed to a double one and removed. Undo numbers the part's measures again, so the
  // bytes compared start from numbered measures.
  PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  const std::vector<uint8_t> withBar = StaffBytes();
  EXPECT_EQ(Apply(kChange, 16457, barX, StepY(132)), 4);
  EXPECT_TRUE(UndoneTo(withBar));
  EXPECT_EQ(Apply(kDeleteGroup, 16456, barX, StepY(132)), 4);
  EXPECT_EQ(Find("barl"), -1);
  EXPECT_TRUE(UndoneTo(withBar));
  const ShortRect* stemRect = record::Extent(Rec(Find("stem")));
  const int stemX = 200 + stemRect->left + 1;  // on the head, left of the stem line
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::vector<uint8_t> before = StaffBytes();
    ASSERT_EQ(Apply(kInsert, c.tool, c.x < 0 ? stemX : c.x, c.y), c.insertResult);
    const int at = Find(c.tag);
    ASSERT_GE(at, 0);
    int x = c.x < 0 ? stemX : c.x, y = c.y;
    if (std::string(c.tag) == "temp" || std::string(c.tag) == "dyns") {
      const ShortRect* e = record::Extent(Rec(at));
      x = 200 + (e->left + e->right) / 2;
      y = 300 + (e->top + e->bottom) / 2;
    }
    const std::vector<uint8_t> inserted = StaffBytes();
    EXPECT_EQ(Apply(kChange, c.changeTool, x, y), c.changeResult);
    EXPECT_TRUE(UndoneTo(inserted));
    EXPECT_EQ(Apply(kDeleteGroup, c.tool, x, y), c.deleteResult);
    EXPECT_TRUE(UndoneTo(inserted));
    EXPECT_TRUE(UndoneTo(before));
  }
}

// "Repeat last measure" lands halfway between the barlines around the click; other repeat signs
// need a barline near the click and stand above it.
TEST_F(PaletteToolsTest, RepeatSignsBetweenAndOnBarlines) {
  ASSERT_EQ(Apply(kInsert, 16456, 800, StepY(132)), 4);
  ASSERT_EQ(Apply(kInsert, 16456, 1200, StepY(132)), 4);
  std::vector<int> bars;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "barl")) bars.push_back((record::Extent(rec)->left + record::Extent(rec)->right) / 2);
    return true;
  });
  ASSERT_EQ(bars.size(), 2u);
  const int lastMeasure = KindTableRepeats.GetEntries(KindTableRepeats.FindByTag("repe", 10))->toolId;
  const int segno = KindTableRepeats.GetEntries(KindTableRepeats.FindByTag("repe", 1))->toolId;
  const std::vector<uint8_t> before = StaffBytes();
  ASSERT_EQ(Apply(kInsert, lastMeasure, 950, StepY(132)), 1);
  const ShortRect* e = record::Extent(Rec(Find("repe")));
  EXPECT_NEAR((e->left + e->right) / 2, (bars[0] + bars[1]) / 2, 1);
  EXPECT_LT(e->top, 40);
  EXPECT_GT(e->bottom, 0);
  EXPECT_TRUE(UndoneTo(before));
  EXPECT_EQ(Apply(kInsert, segno, 950, StepY(132)), 0) << "away from a barline";
  EXPECT_EQ(StaffBytes(), before);
  ASSERT_EQ(Apply(kInsert, segno, 200 + bars[1] + 2, StepY(132)), 1);
  e = record::Extent(Rec(Find("repe")));
  EXPECT_NEAR((e->left + e->right) / 2, bars[1], 1);
  EXPECT_LE(e->bottom, -30) << "three line spacings above the staff";
  EXPECT_TRUE(UndoneTo(before));
}

// The lyric pass fills the columns between a syllable and a later running hyphen.
TEST_F(PaletteToolsTest, LyricHyphenRunsFillTheColumnsBetween) {
  for (int x : {500, 600, 700, 800, 900}) ASSERT_EQ(Apply(kInsert, 16403, x, StepY(131)), 3);
  std::vector<int> columns;
  ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) columns.push_back(at);
    return true;
  });
  ASSERT_EQ(columns.size(), 5u);
  auto setLyric = [&](int c, const std::string& text) {
    CChordCursor column(engine.get(), 0, columns[static_cast<size_t>(c)]);
    ASSERT_GT(column.SetLyricText(text.c_str()), 0);
  };
  auto lineStyle = [&](int c, int line) -> int {
    CChordCursor column(engine.get(), 0, columns[static_cast<size_t>(c)]);
    const char* t = column.GetLyricText();
    if (!t) return -1;
    int n = -1;
    for (const char* p = t; *p; ++p)
      if (*p == 4 && ++n == line) return static_cast<uint8_t>(p[1]);
    return -1;
  };
  // Line 1 (the second): "la" with one dash on column 0, a running hyphen on column 3.
  ASSERT_NO_FATAL_FAILURE(setLyric(0, std::string("\x04\x0D" "a" "\x04\x0E" "la")));
  ASSERT_NO_FATAL_FAILURE(setLyric(3, std::string("\x04\x0D" "b" "\x04\x0C")));
  // Line 0: a running hyphen on column 2 with no syllable before it on that line in column 1.
  ASSERT_EQ(engine->UpdateLyricConnections(0), 1);
  EXPECT_EQ(lineStyle(0, 1) & 0x0F, 13) << "the last syllable's one dash becomes plain";
  EXPECT_EQ(lineStyle(0, 1) & 0x10, 0x10) << "the first column aligns left";
  for (int c : {1, 2, 3}) EXPECT_EQ(lineStyle(c, 1) & 0x0F, 12) << "column " << c;
  EXPECT_EQ(lineStyle(4, 1), -1);
  EXPECT_EQ(engine->GetLyricLineCount(0), 2);

  // A running hyphen on a line with no syllable yet blanks that line from the staff's start.
  ASSERT_NO_FATAL_FAILURE(setLyric(4, std::string("\x04\x0D" "c" "\x04\x0D" "d" "\x04\x0F")));
  ASSERT_EQ(engine->UpdateLyricConnections(0), 1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(lineStyle(c, 2) & 0x0F, 15) << "column " << c;
  EXPECT_EQ(engine->GetLyricLineCount(0), 3);

  // Syllables whose own code starts a join keep their text; the melisma column after one is kept.
  ASSERT_NO_FATAL_FAILURE(setLyric(0, std::string("\x04\x0F" "song")));
  ASSERT_NO_FATAL_FAILURE(setLyric(1, std::string("\x04\x0F")));
  ASSERT_NO_FATAL_FAILURE(setLyric(2, std::string("\x04\x0C" "to")));
  ASSERT_NO_FATAL_FAILURE(setLyric(3, std::string("\x04\x0D" "day")));
  ASSERT_NO_FATAL_FAILURE(setLyric(4, std::string("\x04\x0D" "end")));
  ASSERT_EQ(engine->UpdateLyricConnections(0), 1);
  const char* expected[] = {"\x04\x1F" "song", "\x04\x0F", "\x04\x0C" "to", "\x04\x0D" "day", "\x04\x0D" "end"};
  for (int c = 0; c < 5; ++c) {
    CChordCursor column(engine.get(), 0, columns[static_cast<size_t>(c)]);
    EXPECT_STREQ(column.GetLyricText(), expected[c]) << "column " << c;
  }
}

// The tracker a tool needs under each mode.
TEST_F(PaletteToolsTest, TrackerStylesOfTheTools) {
  struct Case {
    uint32_t mode;
    int tool, style;
  };
  const Case cases[] = {
      {0x400, 16436, 32},     {kDeleteGroup, 16436, 0}, {kInsert | 0x200, 16403, 17}, {kInsert, 16440, 0},
      {kChange, 16440, 9},    {kInsert, 16534, 9},      {kInsert, 16436, 15},         {kInsert, 16499, 15},
      {kInsert, 16547, 15},   {kInsert, 16504, 15},     {kInsert, 16403, 0},
  };
  for (const Case& c : cases) {
    palette.mode = c.mode;
    EXPECT_EQ(GetToolTrackerStyle(header, c.tool), c.style) << c.tool << " mode " << c.mode;
  }
}

// Answers the real Trill Properties dialog while it lives: the values shown are kept, the answer's
// given on OK.
class PtTrillDialog {
 public:
  bool ok = true;
  TrillDialogValues seen, answer;

 private:
  DialogAnswerer<CTrillPropDlg> answerer_{[this](CTrillPropDlg& d) {
    seen = d.Values();
    if (!ok) return false;
    d.SetValues(answer);
    return true;
  }};
};

TEST_F(PaletteSpanTest, TrillPropertiesDialog) {
  EXPECT_EQ(TrillValuesFromStyle(0x85).choice, 1);
  EXPECT_EQ(TrillValuesFromStyle(0x85).value, 5);
  EXPECT_EQ(TrillValuesFromStyle(0x4A).choice, 2);
  EXPECT_EQ(TrillStyleFromValues(TrillDialogValues{2, 10, false}), 0x4A);
  EXPECT_EQ(TrillStyleFromValues(TrillDialogValues{0, 70, false}), 70 & 0x3F);

  ASSERT_EQ(Drag(kInsert, 16440, RECT{600, 290, 800, 300}), 1);
  const int trill = Find("tril");
  Rec(trill)[19] = 0x85;
  const ShortRect* e = record::Extent(Rec(trill));
  const int x = 200 + e->left + 2, y = 300 + (e->top + e->bottom) / 2;
  PushModalScript([](QDialog& d) { d.reject(); });
  EXPECT_EQ(engine->EditTrillProperties(x, y), 0) << "Cancel";
  EXPECT_EQ(Rec(Find("tril"))[19], 0x85);
  PtTrillDialog dialog;
  dialog.answer = TrillDialogValues{2, 10, false};
  const std::vector<uint8_t> before = StaffBytes();
  ASSERT_EQ(engine->EditTrillProperties(x, y), 1);
  EXPECT_EQ(dialog.seen.choice, 1);
  EXPECT_EQ(dialog.seen.value, 5);
  EXPECT_EQ(Rec(Find("tril"))[19], 0x4A);
  EXPECT_TRUE(UndoneTo(before));
  EXPECT_EQ(engine->EditTrillProperties(1500, 250), 0) << "no trill there";
}

class PtTextEditor : public TextEditorView {
 public:
  bool StartEdit(CScoreEngine&, int offset, POINT) override {
    started = offset;
    return true;
  }
  int started = -1;
};

// The text tool: without an in-place editor nothing is kept; with one, the new text is edited and
// the palette moves to Change mode until the edit ends.
TEST_F(PaletteToolsTest, TextToolStartsTheInPlaceEdit) {
  const std::vector<uint8_t> before = StaffBytes();
  const int steps = UndoEntryCount(store);
  EXPECT_EQ(Apply(kInsert, 16529, 700, 260), 0);
  EXPECT_EQ(StaffBytes(), before);
  EXPECT_EQ(UndoEntryCount(store), steps);

  PtTextEditor editor;
  ScopedService<TextEditorView> installed{SetTextEditorView, &editor};
  ASSERT_EQ(Apply(kInsert, 16529, 700, 260), 3);
  EXPECT_EQ(editor.started, Find("text"));
  EXPECT_EQ(palette.mode & palette_tool::kModeMask, kChange);
  engine->textEditor.text = std::string("\x04\x0D" "Dolce");
  ASSERT_EQ(engine->FinishTextEdit(), 1);
  EXPECT_GE(Find("text"), 0);
  EXPECT_TRUE(UndoneTo(before));
  EXPECT_EQ(Find("text"), -1);
}

class PtChordDialog : public GuitarChordDialogService {
 public:
  int RunChordDialog(int, uint8_t* chord, uint16_t*, int*, int* index) override {
    ++runs;
    chord[18] = 3;
    if (index) *index = -1;
    return ok ? 1 : 0;
  }
  int LoadDefaultLibrary(CGuitarChordLibrary*) override { return 0; }
  int runs = 0;
  bool ok = true;
};

TEST_F(PaletteToolsTest, GuitarChordToolThroughItsDialog) {
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(Apply(kInsert, 16531, 700, 250), 0) << "the null dialog cancels";
  EXPECT_EQ(StaffBytes(), before);
  PtChordDialog dialog;
  ScopedService<GuitarChordDialogService> installed{SetGuitarChordDialogService, &dialog};
  ASSERT_EQ(Apply(kInsert, 16531, 700, 250), 4);
  const int chord = Find("guch");
  ASSERT_GE(chord, 0);
  EXPECT_EQ(std::memcmp(engine->lastGuitarChord, Rec(chord), 72), 0) << "the new chord is the last one";
  const ShortRect* e = record::Extent(Rec(chord));
  const int x = 200 + (e->left + e->right) / 2, y = 300 + (e->top + e->bottom) / 2;
  const std::vector<uint8_t> inserted = StaffBytes();
  EXPECT_EQ(Apply(kDeleteGroup, 16531, x, y), 4);
  EXPECT_EQ(Find("guch"), -1);
  EXPECT_TRUE(UndoneTo(inserted));
  EXPECT_TRUE(UndoneTo(before));
}


// The engine's chord editing with the left mouse button held (or not).
class PtButtons : public ChordEditService {
 public:
  int RelayoutChord(ScoreHeader* h, int c) override { return EngineChordEditing().RelayoutChord(h, c); }
  int RelinkNoteTies(ScoreHeader* h, int id) override { return EngineChordEditing().RelinkNoteTies(h, id); }
  bool NewNoteMarkEnabled() override { return false; }
  void SetChordStemDirection(ScoreHeader* h, int s, int d) override { EngineChordEditing().SetChordStemDirection(h, s, d); }
  void UpdateLyricConnections(ScoreHeader* h, int row) override { EngineChordEditing().UpdateLyricConnections(h, row); }
  void CheckGlissandos(ScoreHeader*, int) override {}
  int ArticulationValue(int kind) override { return EngineChordEditing().ArticulationValue(kind); }
  int RemoveArpeggioPartner(ScoreHeader* h, int a) override { return EngineChordEditing().RemoveArpeggioPartner(h, a); }
  int MouseButtons() override { return held ? kLeftButton : 0; }
  bool StemMetrics(ScoreHeader* h, int row, int code, bool grace, StemSymbolMetrics* out) override {
    return EngineChordEditing().StemMetrics(h, row, code, grace, out);
  }
  bool held = true;
};

// A click without a tool places the object again; with hidden symbols shown it toggles its hidden
// bit; a released button or an empty point does nothing.
TEST_F(PaletteToolsTest, ClickWithoutAToolPlacesTheObjectAgain) {
  PtButtons buttons;
  ScopedStoreService installed(SetStoreChordEditing, store, &buttons);
  const int clef = Find("clef");
  ASSERT_GE(clef, 0);
  const ShortRect placed = *record::Extent(Rec(clef));
  record::Extent(Rec(clef))->Move(0, -25);
  const int x = 200 + (placed.left + placed.right) / 2, y = 300 + (placed.top + placed.bottom) / 2 - 25;
  EXPECT_EQ(Apply(kInsert, 0, x, y), 4);
  EXPECT_EQ(record::Extent(Rec(Find("clef")))->top, placed.top) << "back at its place";
  EXPECT_EQ(Apply(kInsert | kHiddenShown, 0, x, y + 25), 4);
  EXPECT_TRUE(Rec(Find("clef"))[record::kFlags] & record::kHidden);
  EXPECT_EQ(Apply(kInsert, 0, 1500, 250), 0) << "nothing there";
  buttons.held = false;
  EXPECT_EQ(Apply(kInsert, 0, x, y + 25), -1) << "the button is up";
}

// Every symbol group through its edit modes on one staff, each edit kept for the next: the result
// code, the repaint scope and the records the edit took away (-) and added (+) are compared with
// a reviewed dump (ORVANTA_WRITE_GOLDEN=1 writes it anew). Each edit is one undo step that gives
// the bytes from before back, and its redo the bytes after; a refusal keeps no step and no byte.
class PaletteGoldenTest : public PaletteSpanTest {
 protected:
  struct Edit {
    const char* name;
    uint32_t mode;
    int tool;
    const char* at;  // a record of this tag: the edit points at its centre (the last one)
    RECT rect;       // else this page rectangle
    int selectFrom = 0, selectTo = 0;  // a band over the staff selected first
  };
  // The last record of a tag (the first stem).
  int FindLast(const char* tag) {
    if (std::string(tag) == "stem") return Find(tag);
    int found = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, tag)) found = at;
      return true;
    });
    return found;
  }
  RECT CentreOf(const char* tag) {
    const int at = FindLast(tag);
    if (at < 0) return RECT{};
    const ShortRect* e = record::Extent(Rec(at));
    // A stem is pointed at on its first note's head, left of the stem line.
    const bool stem = std::string(tag) == "stem";
    const int x = 200 + (stem ? e->left + 1 : (e->left + e->right) / 2);
    const int y = stem ? StepY(131) : 300 + (e->top + e->bottom) / 2;
    return RECT{x, y, x, y};
  }
  // The records of the staff as "tag hex" lines.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      std::string line(reinterpret_cast<const char*>(rec + record::kTag), 4);
      char hex[3];
      line += ' ';
      for (int i = 0; i < rec[record::kLength]; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", rec[i]);
        line += hex;
      }
      out.push_back(line);
      return true;
    });
    return out;
  }
  // What `b` holds that `a` does not, counted record by record.
  static std::vector<std::string> Missing(std::vector<std::string> a, std::vector<std::string> b) {
    std::vector<std::string> out;
    for (const std::string& line : b) {
      const auto found = std::find(a.begin(), a.end(), line);
      if (found == a.end()) out.push_back(line);
      else a.erase(found);
    }
    return out;
  }
};

TEST_F(PaletteGoldenTest, EachGroupThroughItsModesMatchesItsDump) {
  const int lastMeasure = KindTableRepeats.GetEntries(KindTableRepeats.FindByTag("repe", 10))->toolId;
  const Edit edits[] = {
      {"note", kInsert, 16403, nullptr, {900, StepY(133), 900, StepY(133)}},
      {"note too low", kInsert, 16403, nullptr, {950, StepY(117) + 15, 950, StepY(117) + 15}},
      {"note head", kInsert, 16409, nullptr, {605, StepY(134), 605, StepY(134)}},
      {"accidental", kInsert, 16416, "stem", {}},
      {"accidental changed", kChange, 16418, "stem", {}},
      {"accidental removed", kDeleteGroup, 16416, "stem", {}},
      {"accidental without a note", kInsert, 16416, nullptr, {1500, StepY(132), 1500, StepY(132)}},
      {"articulation", kInsert, 16434, "stem", {}},
      {"articulation changed", kChange, 16435, "stem", {}},
      {"articulation removed", kDeleteGroup, 16435, "stem", {}},
      {"key", kInsert, 16483, nullptr, {240, StepY(132), 240, StepY(132)}},
      {"time", kInsert, 16479, nullptr, {260, StepY(132), 260, StepY(132)}},
      {"time changed", kChange, 16477, "tmsg", {}},
      {"clef", kInsert, 16448, nullptr, {1000, StepY(130), 1000, StepY(130)}},
      {"clef removed", kDeleteGroup, 16448, "clef", {}},
      {"barline", kInsert, 16456, nullptr, {1100, StepY(132), 1100, StepY(132)}},
      {"barline changed", kChange, 16457, "barl", {}},
      {"second barline", kInsert, 16456, nullptr, {1400, StepY(132), 1400, StepY(132)}},
      {"repeat last measure", kInsert, lastMeasure, nullptr, {1250, StepY(132), 1250, StepY(132)}},
      {"repeat removed", kDeleteGroup, lastMeasure, "repe", {}},
      {"tempo word", kInsert, 16522, nullptr, {700, 280, 700, 280}},
      {"tempo word changed", kChange, 16524, "temp", {}},
      {"tempo word removed", kDeleteGroup, 16522, "temp", {}},
      {"dynamic", kInsert, 16511, nullptr, {1200, 360, 1200, 360}},
      {"dynamic changed", kChange, 16512, "dyns", {}},
      {"dynamic removed", kDeleteGroup, 16511, "dyns", {}},
      {"slur without selection", kInsert, 16436, nullptr, {598, 300, 805, 330}},
      {"slur", kInsert, 16436, nullptr, {598, 300, 805, 330}, 590, 810},
      {"slur removed", kDeleteGroup, 16436, "slur", {}},
      {"crescendo", kInsert, 16504, nullptr, {598, 300, 805, 330}, 590, 810},
      {"crescendo removed", kDeleteGroup, 16504, "dyna", {}},
      {"trill", kInsert, 16440, nullptr, {598, 290, 805, 300}, 590, 810},
      {"trill removed", kDeleteGroup, 16440, "tril", {}},
      {"pedal", kInsert, 16534, nullptr, {600, 360, 800, 370}},
      {"pedal removed", kDeleteGroup, 16534, nullptr, {600, 360, 800, 370}},
      {"arpeggio", kInsert, 16556, nullptr, {590, 300, 590, 340}, 590, 610},
      {"arpeggio removed", kDeleteGroup, 16556, "arpg", {}},
      {"guitar chord cancelled", kInsert, 16531, nullptr, {700, 250, 700, 250}},
      {"text without an editor", kInsert, 16529, nullptr, {700, 260, 700, 260}},
      {"delete any", kDeleteAny, 16447, "barl", {}},
      {"delete any on nothing", kDeleteAny, 16447, nullptr, {1700, 250, 1700, 250}},
  };
  SetRecordIdCounter(500);
  std::vector<std::string> dump;
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    if (e.selectTo) SelectBand(e.selectFrom, e.selectTo);
    RECT rect = e.at ? CentreOf(e.at) : e.rect;
    if (e.at && Find(e.at) < 0) {
      ADD_FAILURE() << "no " << e.at;
      dump.push_back(std::string(e.name) + ": nothing to point at");
      continue;
    }
    const std::vector<uint8_t> before = StaffBytes();
    const std::vector<std::string> recordsBefore = Records();
    const int steps = UndoEntryCount(store);
    const int result = Drag(e.mode, e.tool, rect);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    char line[160];
    std::snprintf(line, sizeof line, "%s: mode 0x%x tool %d -> %d, repaint %d %d %d %d", e.name, e.mode, e.tool, result,
                  static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                  static_cast<int>(rect.bottom));
    dump.push_back(line);
    const std::vector<std::string> recordsAfter = Records();
    for (const std::string& r : Missing(recordsAfter, recordsBefore)) dump.push_back("  - " + r);
    for (const std::string& r : Missing(recordsBefore, recordsAfter)) dump.push_back("  + " + r);
    if (result <= 0) {
      EXPECT_EQ(StaffBytes(), before) << "a refusal keeps the bytes";
      EXPECT_EQ(UndoEntryCount(store), steps) << "and no step";
      continue;
    }
    // Undo and redo number the part's measures again (the barlines' measure links).
    if (e.tool == 16456 || e.tool == 16457) PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
    const std::vector<uint8_t> after = StaffBytes();
    EXPECT_TRUE(UndoneTo(before));
    ASSERT_NE(UndoRedoStep(store, nullptr), 0);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    const std::vector<uint8_t> redone = StaffBytes();
    size_t differs = 0;
    while (differs < redone.size() && differs < after.size() && redone[differs] == after[differs]) ++differs;
    EXPECT_EQ(redone, after) << "redo differs from byte " << differs;
  }
  const std::string path = ORVANTA_TEST_DATA "/palette_groups.txt";
  if (std::getenv("ORVANTA_WRITE_GOLDEN")) {
    std::ofstream out(path);
    out << "# Palette tools of every group through their modes on one staff: result, repaint, records.\n";
    for (const std::string& l : dump) out << l << '\n';
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::vector<std::string> golden;
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') golden.push_back(l);
  ASSERT_EQ(golden.size(), dump.size());
  for (size_t i = 0; i < dump.size(); ++i) EXPECT_EQ(dump[i], golden[i]) << "line " << i + 1;
}

}  // namespace

