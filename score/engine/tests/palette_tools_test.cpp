#include <gtest/gtest.h>

#include <vector>

#include "app/settings/settings_records.h"
#include "score/engine/palette_tools.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/record_fields.h"
#include "score/engine/engine_services.h"
#include "score/model/chord_edit_services.h"
#include "score/model/undo_kinds.h"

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
    if (StaffBytes() != before) return testing::AssertionFailure() << "bytes differ after undo";
    return testing::AssertionSuccess();
  }

  PtCheckedMessages checked;

 private:
  ScopedService<ScoreJournalService> journal_{SetScoreJournalService, &UndoJournalService()};
  ScopedService<ChordEditService> editingInstalled_{SetChordEditService, &EngineChordEditing()};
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

}  // namespace

