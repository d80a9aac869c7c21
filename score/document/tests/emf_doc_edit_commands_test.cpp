// The Edit, View and Options commands of a score document: tool keys and edit modes, the special
// edits of the selection as undo steps, the display and engraving options with their marks,
// measure numbering, bracketing, and Delete, Cut and Paste of parts, systems and records.
#include <QCheckBox>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <cstring>
#include <set>

#include "score/engine/current_store.h"
#include "shell/settings_load.h"
#include "platform/clipboard.h"
#include "platform/profile.h"
#include "platform/docview/command_target.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/palette_manager.h"
#include "score/engine/draw_options.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/staff_paste.h"
#include "image/page/page_image.h"
#include "score/model/block_cursor.h"
#include "score/model/layout_options.h"
#include "score/model/score_removal.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"
#include "platform/bytes.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/testing/dialog_answers.h"
#include "score/document/font_chooser.h"
#include "score/model/controller_graph.h"
#include "score/model/model_services.h"
#include <QComboBox>

using namespace palette;

namespace {

// Modifier keys that the tests pretend are held down. It is a global because the modifier source
// is a plain function pointer, which has no object to read the state from.
Qt::KeyboardModifiers g_editModifiers = Qt::NoModifier;
Qt::KeyboardModifiers EditModifiers() { return g_editModifiers; }

// Dialogs answered by script.
class FakeEditDialogs : public EditDialogsService {
 public:
  // The offered number is logged before the OK check, so a cancelled run is recorded too. On
  // Cancel the caller's value is left as it came in.
  bool RunStartingMeasure(int* value) override {
    shown.push_back(*value);
    if (!ok) return false;
    *value = answer;
    return true;
  }
  // Every run is counted, whether accepted or cancelled, so a test can tell a dialog that was
  // cancelled from one that never opened.
  bool RunBracketing(BracketingRequest& request) override {
    ++bracketings;
    if (!ok) return false;
    // The answer is a toggle: bit 0 of the first staff's group byte is flipped in whatever table
    // the request points to. Two accepted runs on the same table therefore cancel each other out,
    // and a test has to count the runs it expects to have taken effect.
    staff_table::Entry(request.staffTable, 0)[staff_table::kGroups] ^= 0x1;
    request.breakBarlines = breakBox;
    return true;
  }
  PastePartPlace RunPastePart() override { return place; }
  // Writes each call as one line, file name without its folder, then page and pixel size, such as
  // "scan_b.tif 2 60x80". The bit depth is fetched only because GetInfo takes all three; it is not
  // part of the line.
  void RunImageInformation(CPageImage& image, const QString& file, int page) override {
    int width = 0, height = 0, bits = 0;
    image.GetInfo(&width, &height, &bits);
    images.push_back(QString("%1 %2 %3x%4").arg(QFileInfo(file).fileName()).arg(page).arg(width).arg(height));
  }
  // Stands for a recognition in progress; the update of the Recognize command is tested by
  // switching this answer.
  bool HasRecognitionPageList(const CEMFDoc&) override { return pageList; }
  std::vector<QString> images;
  bool pageList = false;
  std::vector<int> shown;
  bool ok = true, breakBox = false;
  int answer = 0, bracketings = 0;
  // Cancel is the default, so a test that pastes a part and expects a result must choose a place
  // first.
  PastePartPlace place = PastePartPlace::kCancel;
};

// Runs the commands of a real document against scripted dialogs and a clipboard of its own. The
// commands write to process-wide settings, drawing options and the tool palette, so SetUp copies
// those and TearDown puts them back; a test that changes another global has to add it to both.
class DocEditCommands : public ScoreDocTest {
 protected:
  // The base fixture is set up first and torn down last, so the palette and settings work here is
  // enclosed by it. Everything saved here needs its counterpart in TearDown.
  void SetUp() override {
    ScoreDocTest::SetUp();
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(kRestoring, kRestoring);  // no tool dialogs
    savedView_ = theScoreViewSettings;
    savedDocument_ = theScoreDocumentSettings;
    savedApp_ = theApplicationSettings;
    savedDraw_ = DrawOptions();
    savedLayout_ = GetScoreLayoutOptions();
    savedStacking_ = GetAccidentalStackingRule();
    // The call returns the source it replaces, which is kept so that TearDown can reinstall it.
    previousModifiers_ = SetModifierSource(EditModifiers);
    g_editModifiers = Qt::NoModifier;
  }
  void TearDown() override {
    SetModifierSource(previousModifiers_);
    thePaletteManager.Reset();
    theScoreViewSettings = savedView_;
    theScoreDocumentSettings = savedDocument_;
    theApplicationSettings = savedApp_;
    // The drawing and layout options as they were, not as the settings give them: the tests
    // after these draw with the options they found.
    DrawOptions() = savedDraw_;
    SetScoreLayoutOptions(savedLayout_);
    SetAccidentalStackingRule(savedStacking_);
    ScoreDocTest::TearDown();
  }
  // Callers must check the result with ASSERT_NE: a function that returns a value cannot use the
  // ASSERT macros, so a failed open is only noted here and null is handed back. On success the new
  // document's store is the current one, even when documents opened earlier are still there.
  CEMFDoc* OpenFixture() {
    CEMFDoc* doc = Open(WriteFixture());
    EXPECT_NE(doc, nullptr);
    if (doc) SetCurrentScoreStore(doc->GetStore());
    return doc;
  }
  static ScoreHeader* H(CEMFDoc* doc) { return doc->GetScore()->GetHeader(); }
  // Puts cursor row 0 on a staff. The store is switched first because several documents can be
  // open and the cursor is meant to work on this one. A failed ASSERT leaves only this helper, so
  // calls are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  static void At(CEMFDoc* doc, int part, int system, int staff) {
    SetCurrentScoreStore(doc->GetStore());
    ASSERT_TRUE(CursorSeekStaff(H(doc), 0, part, 0, system, staff, 0, false));
  }
  // Counts on the part's first page only. Cursor row 1 does the walking, so the position a test
  // has set in row 0 stays usable; -1 means that the part or its page could not be entered.
  static int Systems(CEMFDoc* doc, int part = 0) {
    ScoreHeader* h = H(doc);
    return CursorEnterPart(h, 1, part) && CursorEnterPage(h, 1, 0) ? CursorGetSystemCount(h, 1) : -1;
  }
  // The notes of a staff as (step, duration) pairs.
  static std::multiset<std::pair<int, int>> Notes(CEMFDoc* doc, int system, int staff) {
    // A multiset, because a staff can hold the same step and duration many times and losing one of
    // them has to show. The order of the notes is not compared.
    std::multiset<std::pair<int, int>> out;
    ScoreHeader* h = H(doc);
    // Row 1 again, to leave row 0 alone. A staff that cannot be reached gives an empty set, the
    // same result as a staff without notes.
    if (!CursorSeekStaff(h, 1, 0, 0, system, staff, 0, false)) return out;
    uint8_t* s = CursorStream(h, 1);
    // A note record has no duration read from it here; it takes that of the last stem record
    // before it. With a stem of duration d followed by two notes, both pairs get d. Notes ahead of
    // the first stem get 0.
    int duration = 0;
    // The step is the record's own length, so a record of length zero has to end the walk or it
    // would never move on. The record at the send offset is still visited.
    for (int at = 0; at <= StreamSendOffset(s) && StreamRecordAt(s, at)[record::kLength];
         at += StreamRecordAt(s, at)[record::kLength]) {
      const uint8_t* rec = StreamRecordAt(s, at);
      if (std::memcmp(rec, "stem", 4) == 0) duration = rec[stem::kDuration];
      if (std::memcmp(rec, "not~", 4) == 0) out.emplace(rec[note::kStep], duration);
    }
    return out;
  }
  static uint32_t ModeWord() { return thePaletteManager.GetFlags() & editModeMask; }
  // Collects the ids in ascending order, so the expected lists in the tests must be written in
  // ascending order too: 16405 before 16410.
  static std::vector<int> SelectedTools() {
    std::vector<int> out;
    for (int id = 16400; id <= 16433; ++id)
      if (PaletteToolFlags[static_cast<size_t>(id - kFirstTool)] & kSelected) out.push_back(id);
    return out;
  }
  // Clears the old tools, picks the new ones and sets the mode last, so the test starts from
  // exactly the given mode whatever selecting the tools did to it. SetFlags takes a mask and then
  // the value for the bits under that mask.
  static void StartWith(uint32_t mode, const std::vector<int>& tools) {
    thePaletteManager.ClearToolSelection(1);
    for (int tool : tools) thePaletteManager.SelectTool(tool);
    thePaletteManager.SetFlags(editModeMask, mode);
  }

  // Each service object is declared before the ScopedService that installs it. Members are
  // destroyed in reverse order, so the service is uninstalled before the object it points to goes
  // away; swapping the two lines would break that.
  FakeEditDialogs editDialogs;
  ScopedService<EditDialogsService> editDialogsInstalled{SetEditDialogsService, &editDialogs};
  InProcessClipboard clipboard;
  ScopedService<ClipboardService> clipboardInstalled{SetClipboardService, &clipboard};

 private:
  ScoreViewSettings savedView_{};
  ScoreDocumentSettings savedDocument_{};
  ApplicationSettings savedApp_{};
  ScoreDrawOptions savedDraw_{};
  uint16_t savedLayout_ = 0;
  int savedStacking_ = 0;
  ModifierSource previousModifiers_ = nullptr;
};

// Each case starts from one mode and set of tools, sends its commands in order and checks only the
// state after the last one.
TEST_F(DocEditCommands, ToolKeysAndModeToggles) {
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<int> tools;
    std::vector<unsigned> commands;
    uint32_t expectedMode;
    std::vector<int> expectedTools;
  };
  // The beam cases show the cycle: with note tool 16405 chosen, command 32850 sent once adds
  // 16410, twice gives 16411 in its place, three times 16412. Command 32880 takes the beam tool
  // away and brings back the one used before, 16411, or 16410 when none has been used yet.
  const Case cases[] = {
      {"insert/change from delete any", kDeleteAny, {16405}, {32845}, kInsert, {16405}},
      {"insert gives change", kInsert, {16405}, {32845}, kChange, {16405}},
      {"change gives insert", kChange, {16405}, {32845}, kInsert, {16405}},
      {"no change mode: the note tool", kInsert, {16432}, {32845}, kInsert, {16403}},
      {"delete modes from insert", kInsert, {16405}, {32878}, kDeleteByGroup, {16405}},
      {"delete modes toggle", kDeleteByGroup, {16405}, {32878}, kDeleteAny, {16405}},
      {"delete modes toggle back", kDeleteAny, {16405}, {32878}, kDeleteByGroup, {16405}},
      {"dot tool chosen", kChange, {16405}, {32848}, kInsert, {16432}},
      {"dot tool again: insert and group", kInsert, {16432}, {32848}, kDeleteByGroup, {16432}},
      {"multiple tie chosen", kDeleteAny, {16405}, {32849}, kInsert, {16415}},
      {"multiple tie again", kDeleteByGroup, {16415}, {32849}, kInsert, {16415}},
      {"beam tool in turn", kInsert, {16405}, {32850}, kInsert, {16405, 16410}},
      {"beam tool twice", kInsert, {16405}, {32850, 32850}, kInsert, {16405, 16411}},
      {"beam tool three times", kInsert, {16405}, {32850, 32850, 32850}, kInsert, {16405, 16412}},
      {"beam tool needs a note tool", kInsert, {16432}, {32850}, kInsert, {16432}},
      {"beam modifier off", kInsert, {16405, 16411}, {32880}, kInsert, {16405}},
      {"beam modifier off and on", kInsert, {16405, 16411}, {32880, 32880}, kInsert, {16405, 16411}},
      {"beam modifier first use", kInsert, {16405}, {32880}, kInsert, {16405, 16410}},
      {"zoom twice", kDeleteAny, {16405}, {101, 101}, kDeleteAny, {16405}},
      {"zoom during edit shape", kInsert, {}, {32957, 101, 101}, kEditShape, {}},
      {"properties ends edit shape", kInsert, {}, {32957, 2}, kProperties, {}},
  };
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the palette remembers must not reach the next case: "beam modifier first use" expects
    // 16410, although the case before it ended with 16411 selected. The restoring flag is set
    // again after each Reset, as in SetUp.
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(kRestoring, kRestoring);
    // All cases share one document, so handles switched on by an edit shape case would still be
    // there for the next.
    doc->GetScore()->DrawState().SetShapeHandles(false);
    StartWith(c.mode, c.tools);
    for (unsigned id : c.commands) ASSERT_TRUE(DispatchCommand(*doc, id));
    EXPECT_EQ(ModeWord(), c.expectedMode);
    EXPECT_EQ(SelectedTools(), c.expectedTools);
  }
  // Shift and Ctrl with Zoom change nothing.
  StartWith(kInsert, {16405});
  g_editModifiers = Qt::ShiftModifier | Qt::ControlModifier;
  ASSERT_TRUE(DispatchCommand(*doc, 101));
  EXPECT_EQ(ModeWord(), kInsert);
}

// Calls the closing step of a mode change directly, with handles and mode put into combinations by
// hand, and checks which of the two gives way.
TEST_F(DocEditCommands, FinishEditModeChangeShowsAndHidesTheHandles) {
  struct Case {
    const char* name;
    bool handles;
    uint32_t mode;
    std::vector<int> tools;
    bool expectedHandles;
    uint32_t expectedMode;
  };
  // A selected tool wins over handles that are already showing: handles on, mode delete any and
  // tool 16405 end with the handles off and the mode back at insert. When edit shape has just come
  // on it is the other way round, and the tool is dropped.
  const Case cases[] = {
      {"edit shape comes on", false, kEditShape, {16405}, true, kEditShape},
      {"a tool ends the handles", true, kDeleteAny, {16405}, false, kInsert},
      {"no tool, edit shape still on", true, kEditShape, {}, true, kEditShape},
      {"no tool, edit shape off", true, kZoom, {}, false, kZoom},
      {"nothing to do", false, kInsert, {16405}, false, kInsert},
  };
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(c.mode, c.tools);
    // Set after StartWith, so the handles have the case's value at the moment FinishEditModeChange
    // looks at them.
    doc->GetScore()->DrawState().SetShapeHandles(c.handles);
    doc->FinishEditModeChange();
    EXPECT_EQ(doc->GetScore()->DrawState().ShapeHandles(), c.expectedHandles);
    EXPECT_EQ(ModeWord(), c.expectedMode);
    // True only for the first case, where the handles appear during the call; tool 16405, selected
    // at the start, must be gone by then.
    if (c.expectedHandles && !c.handles) {
      EXPECT_TRUE(SelectedTools().empty());
    }
  }
}

TEST_F(DocEditCommands, SpecialEditsAreOneUndoStepEach) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const QByteArray original = Bytes(doc);
  // Without a selection Flip Stem is the stem-flip mode with its check mark.
  for (int round = 0; round < 2; ++round) {
    StartWith(kInsert, {16405});
    // The low two bits of the palette flags hold the flip mode, and the command inverts both. From
    // 0 they become 3 and the check mark is 1; from 3 they become 0 and the mark is 0.
    const uint32_t before = thePaletteManager.GetFlags() & 0x3;
    ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kFlipStem));
    EXPECT_EQ(thePaletteManager.GetFlags() & 0x3, before ^ 0x3);
    EXPECT_EQ(UpdateCommand(*doc, edit_cmd::kFlipStem).Check(), (before ^ 0x3) ? 1 : 0);
  }
  // Without a selection the command is a change of mode only, so neither the score's bytes nor its
  // modified flag may move.
  EXPECT_EQ(Bytes(doc), original);
  EXPECT_FALSE(doc->IsModified());

  const unsigned commands[] = {edit_cmd::kFlipStem,     edit_cmd::kSwapStems,        edit_cmd::kBeamNotes,
                               edit_cmd::kSplitVoices,  edit_cmd::kVerticalAlignment, edit_cmd::kDefaultVoices,
                               edit_cmd::kVoiceFirst + 1};
  int changedCount = 0;
  // A new document for each command, so its undo list starts empty and a step found afterwards can
  // only come from that command.
  for (unsigned id : commands) {
    SCOPED_TRACE(id);
    CEMFDoc* fresh = OpenFixture();
    ASSERT_NE(fresh, nullptr);
    // Taken before the selection is made and compared after the command has dropped it, so the
    // marks themselves cannot count as a change.
    const QByteArray before = Bytes(fresh);
    ASSERT_NO_FATAL_FAILURE(At(fresh, 0, 0, 0));
    ScoreSetSelection(H(fresh), 256, 1);
    ASSERT_TRUE(ScoreHasSelection(H(fresh)));
    ASSERT_FALSE(StoreCanUndo(fresh->GetStore()));
    ASSERT_TRUE(DispatchCommand(*fresh, id));
    EXPECT_FALSE(ScoreHasSelection(H(fresh)));
    // Some of these commands find nothing to do in the fixture. Which ones is not fixed here: the
    // bytes decide, and then the command must have left neither an undo step nor the modified
    // flag.
    if (Bytes(fresh) == before) {
      EXPECT_FALSE(StoreCanUndo(fresh->GetStore())) << "an unchanged edit leaves no step";
      EXPECT_FALSE(fresh->IsModified());
      continue;
    }
    // Counts the commands that did change the score, since the loop alone would also pass if every
    // one of them did nothing.
    ++changedCount;
    EXPECT_TRUE(fresh->IsModified());
    ASSERT_TRUE(DispatchCommand(*fresh, kCmdEditUndo));
    EXPECT_EQ(Bytes(fresh), before);
    EXPECT_FALSE(StoreCanUndo(fresh->GetStore())) << "one step";
  }
  EXPECT_GE(changedCount, 2) << "flipping and moving to a voice change the fixture";
}

TEST_F(DocEditCommands, VerticalAlignmentOfOneColumnAndVoiceItems) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  // The stems of the first chord column.
  uint8_t* s = CursorStream(H(doc), 0);
  // Offsets of the first two column records. The walk stops as soon as the second is found; on a
  // staff with a single column `next` stays -1 and the ASSERT below ends the test.
  int column = -1, next = -1;
  for (int at = 0; at <= StreamSendOffset(s) && next < 0; at += StreamRecordAt(s, at)[record::kLength]) {
    const uint8_t* rec = StreamRecordAt(s, at);
    if (std::memcmp(rec, "vrte", 4) == 0) (column < 0 ? column : next) = at;
    if (!rec[record::kLength]) break;
  }
  ASSERT_GE(column, 0);
  ASSERT_GT(next, column);
  // The end is the byte before the second column starts, so the mark covers the whole first column
  // and nothing of the next.
  StaffMarkRange(s, column, next - 1, nullptr, false, true);
  EXPECT_EQ(doc->AlignSelectedChords(0), 1) << "one column is aligned on its own";

  // Voice items: with a selection voice 5 does nothing; without one it becomes current.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  ScoreSetSelection(H(doc), 256, 1);
  const QByteArray before = Bytes(doc);
  // Set to a voice other than 5, so that a command which wrongly changed it would be noticed.
  doc->GetScore()->currentVoice = 1;
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kVoiceLast));
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_EQ(doc->GetScore()->currentVoice, 1);
  ScoreSetSelection(H(doc), 32, 0);
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kVoiceLast));
  EXPECT_EQ(doc->GetScore()->currentVoice, 5);

  // New Window is off with two extra views and on again with one.
  doc->m_nExtraViews = 2;
  EXPECT_FALSE(UpdateCommand(*doc, kCmdNewWindow).Enabled());
  doc->m_nExtraViews = 1;
  EXPECT_TRUE(UpdateCommand(*doc, kCmdNewWindow).Enabled());
}

// Each case puts one settings field into a known state, sends the command, then checks the stored
// value, in some cases the drawing option that follows it, and the menu mark.
TEST_F(DocEditCommands, ViewOptionsSetTheirFieldsAndMarks) {
  struct Case {
    unsigned id;
    std::function<void()> before;
    std::function<bool()> stored;
    int mark;  // -1: no mark to check
  };
  ScoreViewSettings& v = theScoreViewSettings;
  // The starting values carry extra bits to show what a command leaves alone. Command 117 on 0x40
  // gives 0x42: the colour bits become 2 and 0x40 stays. Command 33181 on 0x8 gives 0xA, while
  // 33182 on 0x9 gives 0x1, so the first keeps bit 0x8 and the second clears it. Command 33189
  // switches the colour bits between 0 and 1.
  const Case cases[] = {
      {115, [&] { v.flags = 0x2; }, [&] { return (v.flags & 3) == 0; }, 1},
      {116, [&] { v.flags = 0; }, [&] { return (v.flags & 3) == 1 && DrawOptions().colorMode == 1; }, 1},
      {117, [&] { v.flags = 0x40; }, [&] { return v.flags == 0x42 && DrawOptions().colorMode == 2; }, 1},
      {33189, [&] { v.flags = 2; }, [&] { return (v.flags & 3) == 0; }, -1},
      {33189, [&] { v.flags = 0; }, [&] { return (v.flags & 3) == 1; }, -1},
      {32858, [&] { v.measureNumbers = 2; }, [&] { return v.measureNumbers == 0 && DrawOptions().measureNumbering == 0; }, 1},
      {32859, [&] { v.measureNumbers = 0; }, [&] { return v.measureNumbers == 2; }, 1},
      {32860, [&] { v.measureNumbers = 0; }, [&] { return v.measureNumbers == 1; }, 1},
      {32918, [&] { v.flags = 0; }, [&] { return v.flags == 0x40; }, 1},
      {32918, [&] { v.flags = 0x41; }, [&] { return v.flags == 0x1; }, 0},
      {63002, [&] { v.flags = 0; }, [&] { return v.flags == 0x80; }, 1},
      {32940, [&] { v.flags = 0xC; }, [&] { return (v.flags & 0xC) == 0; }, 1},
      {32943, [&] { v.flags = 0; }, [&] { return (v.flags & 0xC) == 0xC; }, 1},
      {33179, [&] { v.pageNumbers = 0x6; }, [&] { return v.pageNumbers == 0x4; }, 1},
      {33180, [&] { v.pageNumbers = 0; }, [&] { return v.pageNumbers == 1; }, 1},
      {33181, [&] { v.pageNumbers = 0x8; }, [&] { return v.pageNumbers == 0xA && DrawOptions().pageNumberMode == 0xA; }, 1},
      {33182, [&] { v.pageNumbers = 0x9; }, [&] { return v.pageNumbers == 0x1; }, 1},
      {33183, [&] { v.pageNumbers = 0; }, [&] { return v.pageNumbers == 0x4; }, 1},
      {33184, [&] { v.pageNumbers = 2; }, [&] { return v.pageNumbers == 0xA; }, 1},
      {210, [&] { v.chordSymbols = 0x10; }, [&] { return v.chordSymbols == 0x13; }, 1},
      {211, [&] { v.chordSymbols = 3; }, [&] { return v.chordSymbols == 1; }, 1},
      {212, [&] { v.chordSymbols = 1; }, [&] { return v.chordSymbols == 2; }, 1},
      {213, [&] { v.chordSymbols = 1; }, [&] { return v.chordSymbols == 0x11; }, 0},
      {339, [&] { v.rehearsalFlags = 0; }, [&] { return v.rehearsalFlags == 1 && DrawOptions().rehearsalLetters; }, 1},
      {338, [&] { v.rehearsalFlags = 1; }, [&] { return v.rehearsalFlags == 0; }, 1},
      {32902, [&] { v.flags = 0; }, [&] { return v.flags == 0x2000; }, 1},
      {337, [&] { theApplicationSettings.flags = 0; }, [&] { return theApplicationSettings.flags == kAppHintBox; }, 1},
  };
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    c.before();
    ASSERT_TRUE(DispatchCommand(*doc, c.id));
    EXPECT_TRUE(c.stored());
    if (c.mark >= 0) {
      EXPECT_EQ(UpdateCommand(*doc, c.id).Check(), c.mark);
    }
  }
  // Part names: the part's own choice (bits 2-3 of its flags) is cleared.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  uint8_t* part = doc->GetScore()->GetRowPartBlock(0);
  ASSERT_NE(part, nullptr);
  // Both bits are written straight into the part's block, so the score really holds a choice of
  // its own for the command to clear.
  part[0] |= 0x0C;
  ASSERT_TRUE(DispatchCommand(*doc, 32941));
  EXPECT_EQ(doc->GetScore()->GetRowPartBlock(0)[0] & 0x0C, 0);
  // Voice Color is enabled only in colour mode 1.
  v.flags = 1;
  EXPECT_TRUE(UpdateCommand(*doc, edit_cmd::kVoiceColor).Enabled());
  v.flags = 2;
  EXPECT_FALSE(UpdateCommand(*doc, edit_cmd::kVoiceColor).Enabled());
}

TEST_F(DocEditCommands, ViewOptionsSurviveARestart) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ScoreViewSettings& v = theScoreViewSettings;
  // The fields start from zero because some of the commands below are toggles; from an unknown
  // start they might switch an option off.
  v.flags = 0;
  v.measureNumbers = 0;
  v.pageNumbers = 0;
  v.chordSymbols = 0;
  v.rehearsalFlags = 0;
  // Voice colours, numbers on every staff, page numbers left, long minor, rehearsal letters, the
  // active staff and part names hidden.
  for (unsigned id : {117u, 32860u, 33181u, 213u, 339u, 32918u, 32943u}) ASSERT_TRUE(DispatchCommand(*doc, id)) << id;
  const ScoreViewSettings chosen = v;
  SaveSettings(TickCount());
  // The settings are wiped and the blank values pushed into the drawing options, so whatever is
  // found after loading must have come from the saved profile and not from memory.
  v = ScoreViewSettings{};
  ApplyDisplaySettings();
  // Closed between saving and loading, as at the end of a session, so that LoadSettings starts
  // without the open profile.
  CloseProfile();
  ASSERT_TRUE(LoadSettings());
  ApplyDisplaySettings();
  // Compares the whole record, so a field that was left out when saving or loading is caught even
  // if no line below looks at it, provided its chosen value differs from the default.
  EXPECT_EQ(std::memcmp(&v, &chosen, sizeof chosen), 0);
  EXPECT_EQ(DrawOptions().colorMode, 2);
  EXPECT_EQ(DrawOptions().measureNumbering, 1);
  EXPECT_EQ(DrawOptions().pageNumberMode, chosen.pageNumbers);
  EXPECT_TRUE(DrawOptions().rehearsalLetters);
  // Command 213 is missing from this list on purpose: its mark is off while its bit is set, as its
  // case in ViewOptionsSetTheirFieldsAndMarks shows.
  for (unsigned id : {117u, 32860u, 33181u, 339u, 32918u, 32943u}) EXPECT_EQ(UpdateCommand(*doc, id).Check(), 1) << id;
}

TEST_F(DocEditCommands, ImageInformationAndTheRecognizeUpdate) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = H(doc);
  // The page text and number below are written through cursor row 0, which therefore has to stand
  // on a page first.
  ASSERT_TRUE(CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0));
  // A page without an image has the command off; an image that is not found is said so; the
  // second page of a two-page scan is shown.
  const struct {
    QByteArray text;
    bool enabled;
    std::vector<QString> shown;
    bool message;
  } cases[] = {{"", false, {}, false},
               {ORVANTA_TEST_DATA "/no_such_scan.tif", true, {}, true},
               {ORVANTA_TEST_DATA "/scan_b.tif", true, {"scan_b.tif 2 60x80"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.constData());
    editDialogs.images.clear();
    ClearModalLog();
    // The page text is the path of the image. One byte more than the size is copied to bring the
    // terminating zero along; without it the rest of a longer path from the case before would stay
    // attached.
    std::memcpy(PageGetText(h, 0), c.text.constData(), static_cast<size_t>(c.text.size()) + 1);
    PageSetNumberValue(h, 0, 2);
    // Whether the command is on depends on the page having a path, not on the file being there:
    // the missing scan has it enabled and fails only when the command runs.
    EXPECT_EQ(UpdateCommand(*doc, edit_cmd::kImageInformation).Enabled(), c.enabled);
    // Queued before the command is sent, because the box opens and waits inside that call.
    if (c.message) AnswerBox(0);
    DispatchCommand(*doc, edit_cmd::kImageInformation);
    EXPECT_EQ(editDialogs.images, c.shown);
    EXPECT_EQ(LastMessage().contains("Invalid image associations"), c.message) << LastMessage().toStdString();
  }

  EXPECT_TRUE(UpdateCommand(*doc, edit_cmd::kRecognize).Enabled());
  editDialogs.pageList = true;
  EXPECT_FALSE(UpdateCommand(*doc, edit_cmd::kRecognize).Enabled()) << "a recognition is under way";
}

TEST_F(DocEditCommands, HiddenSymbolsHintShowsUntilTicked) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  theApplicationSettings.flags = kAppHiddenSymbolsHint;
  // The box's check box ticked, then OK.
  PushModalScript([](QDialog& dialog) {
    // The cast gives null for any other kind of dialog. That dialog is rejected as well as
    // reported, so the test goes on instead of waiting for an answer.
    auto* box = qobject_cast<CMessageBoxDlg*>(&dialog);
    if (!box) {
      ADD_FAILURE() << "a message box was expected";
      return dialog.reject();
    }
    // Ticked before the click, since the click closes the box and the command then reads the tick.
    box->CheckBox()->setChecked(true);
    box->Button(0)->click();
  });
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kHiddenSymbols));
  EXPECT_TRUE(thePaletteManager.GetFlags() & kHiddenShown);
  EXPECT_TRUE(DrawOptions().showHidden);
  EXPECT_EQ(UpdateCommand(*doc, edit_cmd::kHiddenSymbols).Check(), 1);
  EXPECT_EQ(theApplicationSettings.flags & kAppHiddenSymbolsHint, 0u);
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kHiddenSymbols));  // off: no box
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kHiddenSymbols));  // on again: no box either
  EXPECT_EQ(PendingModalScripts(), 0);
  // Three dispatches but one box in the log: the tick cleared the hint flag, so switching the
  // symbols on again stays silent.
  EXPECT_EQ(ModalLog().size(), 1);
}

// The options live in one byte and two words. Each case gives the full value before and after, so
// a command that disturbs a neighbouring bit fails even if its own bit is right.
TEST_F(DocEditCommands, EngravingOptionsAndTheirMarks) {
  struct Case {
    unsigned id;
    int offset;       // 36 byte, 38 or 44 word
    uint16_t before;
    uint16_t after;
    bool radio;
  };
  // Two kinds of change are mixed. Some commands switch a single bit: 32916 turns 0x0013 into
  // 0x001B, and 33177 turns 0x0013 into 0x0003. Others put a new choice in place of the old: 32782
  // turns 0x01B2 into 0x01B1 and leaves the upper bits alone.
  const Case cases[] = {
      {32916, 44, 0x0013, 0x001B, false}, {33178, 44, 0x0013, 0x0113, false}, {33130, 44, 0x0013, 0x0033, false},
      {33177, 44, 0x0013, 0x0003, false}, {32887, 44, 0x0013, 0x0093, false}, {32886, 44, 0x0093, 0x0013, false},
      {32775, 36, 4, 3, true},            {32776, 36, 3, 4, true},            {32772, 36, 4, 0, true},
      {32781, 38, 0x01B2, 0x01B0, true},  {32782, 38, 0x01B2, 0x01B1, true},  {32783, 38, 0x01B0, 0x01B2, true},
      {32784, 38, 0x01B2, 0x01B4, true},  {32796, 38, 0x01B2, 0x00B2, false}, {32787, 38, 0x0192, 0x01B2, true},
      {32788, 38, 0x01B2, 0x0192, true},  {32785, 38, 0x01A2, 0x01B2, true},  {32786, 38, 0x01B2, 0x01A2, true},
  };
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto write = [&](uint16_t value) {
      if (c.offset == 36) engraving::SetStackingRule(static_cast<uint8_t>(value));
      else if (c.offset == 38) engraving::SetWord38(value);
      else engraving::SetWord44(value);
    };
    const auto read = [&]() -> uint16_t {
      return c.offset == 36 ? engraving::StackingRule() : c.offset == 38 ? engraving::Word38() : engraving::Word44();
    };
    write(c.before);
    ASSERT_TRUE(DispatchCommand(*doc, c.id));
    EXPECT_EQ(read(), c.after);
    const CmdUI ui = UpdateCommand(*doc, c.id);
    // A toggle's mark is its bit; the others mark the value just chosen.
    const bool toggle = c.id == 32916 || c.id == 33178 || c.id == 33130 || c.id == 33177 || c.id == 32796;
    // For a toggle the mark is on when the command has added a bit. 32916 adds 0x8, so 1; 33177
    // only removes 0x10, so 0. The others are marked after being chosen, even 32886, which clears
    // a bit, because it is the "off" half of a pair with 32887.
    EXPECT_EQ(ui.Check(), toggle ? (c.after & ~c.before ? 1 : 0) : 1);
    EXPECT_EQ(ui.Radio(), c.radio);
  }
  // Beamed stores 4 and only its radio mark shows; the drawing reads the code.
  engraving::SetWord38(0x0192);
  ASSERT_TRUE(DispatchCommand(*doc, 32784));
  EXPECT_EQ(DrawOptions().tupletDisplayMode, 4u);
  // The four commands exclude one another, so choosing the last must also take the mark from the
  // other three.
  for (unsigned id = 32781; id <= 32784; ++id) EXPECT_EQ(UpdateCommand(*doc, id).Check(), id == 32784 ? 1 : 0);
  // The melisma option reaches the lyric drawing.
  ASSERT_TRUE(DispatchCommand(*doc, 32887));
  EXPECT_TRUE(DrawOptions().melismaUnderline);
  ASSERT_TRUE(DispatchCommand(*doc, 32886));
  EXPECT_FALSE(DrawOptions().melismaUnderline);
}

TEST_F(DocEditCommands, MeasureNumberingMarksTheScoreModified) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = H(doc);
  h->firstMeasure = 4;
  // The option switches between -1, no numbering, and 0. The 4 set above becomes -1, then 0, then
  // -1 again: switching numbering back on starts from the beginning and does not return to the old
  // 4.
  const int16_t expected[] = {-1, 0, -1};
  for (int16_t value : expected) {
    // Cleared in every round, so each dispatch has to set the flag by itself.
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kNumberFirstMeasure));
    EXPECT_EQ(H(doc)->firstMeasure, value);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(UpdateCommand(*doc, edit_cmd::kNumberFirstMeasure).Check(), value >= 0 ? 1 : 0);
  }
  struct Start {
    int16_t offset;
    int shown;
    int answer;
    int16_t stored;
  };
  // The stored offset is one less than the number the user sees: offset 0 is offered as 1, and the
  // answer 5 is stored as 4. Answers are limited to between -10000 and 10000 before that, so
  // -20000 is stored as -10001 and 20000 as 9999.
  const Start starts[] = {{0, 1, 5, 4}, {-1, 0, -20000, -10001}, {3, 4, 20000, 9999}};
  for (const Start& s : starts) {
    H(doc)->firstMeasure = s.offset;
    editDialogs.answer = s.answer;
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kStartingMeasure));
    EXPECT_EQ(editDialogs.shown.back(), s.shown);
    EXPECT_EQ(H(doc)->firstMeasure, s.stored);
    EXPECT_TRUE(doc->IsModified());
  }
  editDialogs.ok = false;
  doc->SetModifiedFlag(false);
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kStartingMeasure));
  // Still the value from the last accepted answer above; Cancel changes neither it nor the
  // modified flag.
  EXPECT_EQ(H(doc)->firstMeasure, 9999);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocEditCommands, BracketingAppliesOnlyOnOk) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  // Looks the staff table up on every call, so each comparison sees what the score holds at that
  // moment.
  const auto groups = [&] { return staff_table::Entry(doc->GetScore()->GetPartStaffTable(0), 0)[staff_table::kGroups]; };
  const uint8_t first = groups();
  engraving::SetWord38(0);
  doc->SetModifiedFlag(false);
  editDialogs.ok = false;
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kBracketing));
  EXPECT_EQ(groups(), first);
  EXPECT_FALSE(doc->IsModified());
  // Shift and Ctrl: the dialog runs on a copy and its answer is thrown away.
  editDialogs.ok = true;
  // Both parts of the scripted answer would leave a trace if they were applied: the group bit
  // would flip and the break option would come on.
  editDialogs.breakBox = true;
  g_editModifiers = Qt::ShiftModifier | Qt::ControlModifier;
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kBracketing));
  g_editModifiers = Qt::NoModifier;
  EXPECT_EQ(groups(), first);
  EXPECT_EQ(engraving::Word38(), 0);
  EXPECT_FALSE(doc->IsModified());
  // OK without the break box leaves the break option as it was.
  editDialogs.breakBox = false;
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kBracketing));
  // The scripted dialog has been accepted twice by now, but only this run reached the score, so
  // the bit differs from the start by one flip.
  EXPECT_EQ(groups(), first ^ 0x1);
  EXPECT_EQ(engraving::Word38() & engraving::kBreakBarlines, 0);
  EXPECT_TRUE(doc->IsModified());
  editDialogs.breakBox = true;
  // Forced off, so the value checked after the command cannot be left over from before it.
  DrawOptions().breakBarlines = false;
  // The other display options stay as they are, even where the settings records say otherwise:
  // Bracketing changes the break option only.
  const ScoreDrawOptions before = DrawOptions();
  // The exclusive or with 3 makes the setting differ from what the drawing uses. If the command
  // applied all display settings again, the measure numbering would change and the comparison
  // below would fail.
  theScoreViewSettings.measureNumbers = static_cast<uint8_t>(before.measureNumbering ^ 3);
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kBracketing));
  EXPECT_EQ(engraving::Word38() & engraving::kBreakBarlines, engraving::kBreakBarlines);
  EXPECT_TRUE(DrawOptions().breakBarlines) << "the drawing breaks barlines at once";
  EXPECT_EQ(DrawOptions().measureNumbering, before.measureNumbering);
  EXPECT_EQ(DrawOptions().colorMode, before.colorMode);
  EXPECT_EQ(DrawOptions().tupletDisplayMode, before.tupletDisplayMode);
  // Cancelled, thrown away, accepted without the break box and accepted with it: the dialog opened
  // in all four runs.
  EXPECT_EQ(editDialogs.bracketings, 4);
}

TEST_F(DocEditCommands, DeleteOfPartsAndSystems) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  // A one-part score keeps its part.
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kSelectAll));
  EXPECT_TRUE(doc->GetScore()->IsPartSelected(0));
  const QByteArray original = Bytes(doc);
  // Zero means that nothing was deleted. The reason is given in a message, and the score must be
  // unchanged byte for byte.
  EXPECT_EQ(doc->DeleteSelection(1, nullptr), 0);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(edit_msg::kLastPart)));
  EXPECT_EQ(Bytes(doc), original);

  // A third system (a copy of the second), then two selected systems go in one step.
  ScoreSetSelection(H(doc), 16, 0);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1, 0));
  ScoreSetSelection(H(doc), 128, 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
  ScoreSetSelection(H(doc), 16, 0);
  ASSERT_EQ(doc->OnEditPasteScore(), 1);
  ASSERT_EQ(Systems(doc), 3);
  const QByteArray three = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  // The first and third systems are chosen, so the selection is not one run and the system left
  // over is the middle one. Moving the cursor to the third keeps the first selected.
  for (int system : {0, 2}) {
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, system, 0));
    ScoreSetSelection(H(doc), 128, 1);
  }
  // The return value tells the kind of thing deleted, not how many: two systems go here and the
  // result is 3.
  EXPECT_EQ(doc->DeleteSelection(1, nullptr), 3);
  EXPECT_EQ(Systems(doc), 1);
  // Both systems share one undo entry, so a single Undo below brings back all three.
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), three);
  EXPECT_EQ(Systems(doc), 3);

  // The last system of a part stays.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditRedo));
  ASSERT_EQ(Systems(doc), 1);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  ScoreSetSelection(H(doc), 128, 1);
  const QByteArray one = Bytes(doc);
  EXPECT_EQ(doc->DeleteSelection(1, nullptr), 0);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(edit_msg::kLastSystem)));
  EXPECT_EQ(Systems(doc), 1);
}

TEST_F(DocEditCommands, CutThenPasteOfRecords) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const auto notes = Notes(doc, 0, 0);
  ASSERT_FALSE(notes.empty());
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  ScoreSetSelection(H(doc), 256, 1);
  // Records pasted while systems are selected: the kinds differ.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1, 0));
  ScoreSetSelection(H(doc), 16, 0);
  ScoreSetSelection(H(doc), 128, 1);
  const QByteArray marked = Bytes(doc);
  // With no point given, the paste is aimed at the selection. The clipboard holds records and the
  // selection is a system, so it is refused with 0 and the score keeps its bytes.
  EXPECT_EQ(doc->PasteAtPoint(nullptr, false), 0);
  EXPECT_EQ(Bytes(doc), marked);
  ScoreSetSelection(H(doc), 16, 0);

  // Cut, then a click pastes the records back: two steps.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  RECT staff{};
  // The rectangle is taken while the staff still has its notes; the click further down is placed
  // from it.
  ASSERT_TRUE(doc->GetScore()->GetStaffRect(0, &staff));
  ScoreSetSelection(H(doc), 256, 1);
  const int entries = UndoEntryCount(doc->GetStore());
  EXPECT_TRUE(UpdateCommand(*doc, edit_cmd::kCut).Enabled());
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kCut));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(Notes(doc, 0, 0).empty());
  // The cut took the selection away with the records, so there is nothing left to cut.
  EXPECT_FALSE(UpdateCommand(*doc, edit_cmd::kCut).Enabled());
  // Paste without a selection arms the click; a second Paste gives the mode back.
  StartWith(kChange, {16405});
  // Sent twice to test the toggle: the first call swaps the current mode for the paste mode, the
  // second returns to the mode that was replaced, here change and not the default insert.
  doc->OnEditScoreCommand(edit_cmd::kPaste);
  EXPECT_EQ(ModeWord(), kPaste);
  EXPECT_EQ(UpdateCommand(*doc, edit_cmd::kPaste).Check(), 1);
  doc->OnEditScoreCommand(edit_cmd::kPaste);
  EXPECT_EQ(ModeWord(), kChange);
  // Just inside the left edge and halfway down the staff, so the click hits the staff that was
  // emptied.
  const POINT at{staff.left + 1, (staff.top + staff.bottom) / 2};
  EXPECT_EQ(doc->PasteAtPoint(&at, false), emfd::kRecords);
  EXPECT_EQ(Notes(doc, 0, 0), notes);
  // Two whole-score steps, each a pair of score files.
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 4);
}

TEST_F(DocEditCommands, PastePartAboveOrBelow) {
  struct Case {
    PastePartPlace place;
    int copyIndex;  // where the pasted part stands; -1: nothing pasted
  };
  const Case cases[] = {{PastePartPlace::kCancel, -1}, {PastePartPlace::kAbove, 0}, {PastePartPlace::kBelow, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.place));
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
    ScoreSetSelection(H(doc), 32, 1);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
    ScoreSetSelection(H(doc), 16, 0);
    // Renamed after the copy was taken, so the part on the clipboard still has the old name and
    // the two can be told apart after pasting.
    doc->GetScore()->SetPartName(0, "Original");
    editDialogs.place = c.place;
    const POINT at{100, 100};
    EXPECT_EQ(doc->PasteAtPoint(&at, false), c.copyIndex < 0 ? 0 : emfd::kPart);
    ASSERT_EQ(ScoreGetPartCount(H(doc)), c.copyIndex < 0 ? 1 : 2);
    if (c.copyIndex < 0) continue;
    // With two parts the original stands at the index the copy does not have: a copy pasted above
    // is 0 and the original moves to 1.
    ASSERT_NO_FATAL_FAILURE(At(doc, 1 - c.copyIndex, 0, 0));
    EXPECT_STREQ(reinterpret_cast<const char*>(doc->GetScore()->GetRowPartBlock(0) + part_block::kName), "Original");
    ASSERT_NO_FATAL_FAILURE(At(doc, c.copyIndex, 0, 0));
    EXPECT_STRNE(reinterpret_cast<const char*>(doc->GetScore()->GetRowPartBlock(0) + part_block::kName), "Original");
  }
}

TEST_F(DocEditCommands, PastePartOverASelectedPart) {
  // (replace flag, dialog answer, parts afterwards, index of the copy, the selected part kept)
  const struct {
    // When the flag is set the copy takes the selected part's place and the dialog's answer has no
    // effect: the first case answers Cancel and still pastes. Without the flag the answer decides.
    // Above puts the copy at 1 and moves the selected part to 2; Cancel leaves the two parts as
    // they were.
    bool replace;
    PastePartPlace place;
    int parts, copyIndex;
    bool kept;
  } cases[] = {{true, PastePartPlace::kCancel, 2, 1, false},
               {false, PastePartPlace::kAbove, 3, 1, true},
               {false, PastePartPlace::kCancel, 2, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.replace) + " " + std::to_string(static_cast<int>(c.place)));
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
    // The name is set before copying so that it travels with the part, and changed afterwards.
    // With "First", "Copied" and "Selected" every part can be followed by name through the paste
    // and the undo.
    doc->GetScore()->SetPartName(0, "Copied");
    ScoreSetSelection(H(doc), 32, 1);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
    ScoreSetSelection(H(doc), 16, 0);
    doc->GetScore()->SetPartName(0, "First");
    ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertAfter));
    ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
    ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0, 0));
    doc->GetScore()->SetPartName(0, "Selected");
    ScoreSetSelection(H(doc), 32, 1);
    const QByteArray before = Bytes(doc);
    const int entries = UndoEntryCount(doc->GetStore());
    editDialogs.place = c.place;
    // No target: the paste goes where the selection is.
    EXPECT_EQ(doc->PasteAtPoint(nullptr, c.replace), c.copyIndex < 0 ? 0 : emfd::kPart);
    ASSERT_EQ(ScoreGetPartCount(H(doc)), c.parts);
    std::vector<std::string> names;
    for (int p = 0; p < c.parts; ++p) {
      ASSERT_NO_FATAL_FAILURE(At(doc, p, 0, 0));
      names.emplace_back(reinterpret_cast<const char*>(doc->GetScore()->GetRowPartBlock(0) + part_block::kName));
    }
    EXPECT_EQ(names[0], "First");
    if (c.copyIndex >= 0) {
      EXPECT_EQ(names[static_cast<size_t>(c.copyIndex)], "Copied");
    }
    // Counted over all parts, so a selected part that was moved passes and one that was lost or
    // doubled does not.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Selected"), c.kept ? 1 : 0);
    if (c.copyIndex < 0) {
      EXPECT_EQ(Bytes(doc), before);
      EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
      continue;
    }
    // One step: Undo gives the selected part back in its place.
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
    // Replacing removes one part and inserts another, yet a single Undo must reverse both.
    ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
    ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0, 0));
    EXPECT_STREQ(reinterpret_cast<const char*>(doc->GetScore()->GetRowPartBlock(0) + part_block::kName), "Selected");
  }
}

TEST_F(DocEditCommands, DifferingMasterSystemsLeaveNoStep) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // A second part of three staves.
  dialogs.staves = 3;
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertAfter));
  ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
  // The source is a system of the first part; the target chosen below belongs to the part with
  // three staves.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1, 0));
  ScoreSetSelection(H(doc), 128, 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
  ScoreSetSelection(H(doc), 16, 0);
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0, 0));
  RECT system{};
  ASSERT_TRUE(doc->GetScore()->GetSystemRect(0, &system));
  // Inserting the part has already changed the score, so the flag is cleared to show that the
  // refused paste does not set it again.
  doc->SetModifiedFlag(false);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  // Just above the lower edge of the system, the place where a system would otherwise be pasted
  // below it.
  const POINT at{system.left + 10, system.bottom - 1};
  EXPECT_EQ(doc->PasteAtPoint(&at, false), 0);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(edit_msg::kMasterSystemsDiffer)));
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Bytes(doc), before);
}

}  // namespace

namespace {

// The tempo graph shown in the controller panes, and the messages the score gives.
class TempoGraphShown : public ControllerGraphService {
 public:
  int ControllerMode() override { return 0x21; }
};
// Keeps the text of each message and answers 1 at once, so no box opens and the test can count
// what the score said.
class CollectedMessages : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString&, unsigned) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<QString> texts;
};

// Delete of records takes a beam's start with it: the continuation left behind goes too and its
// stem gets its own flag back; the tempo graph is said to be stale. Undo gives the beam back.
TEST_F(DocEditCommands, DeleteRepairsTheBeamsItBrokeAndWarnsOfTheTempoGraph) {
  TempoGraphShown graphs;
  ScopedService<ControllerGraphService> graphsInstalled{SetControllerGraphService, &graphs};
  CollectedMessages messages;
  ScopedService<ScoreMessageService> messagesInstalled{SetScoreMessageService, &messages};
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0, 0));
  ScoreHeader* h = H(doc);
  uint8_t* stream = CursorStream(h, 0);
  // The chord column that starts the staff's first beam, marked whole: its beam goes with it.
  int id = -1;
  // Holds the records of the column being read. Until a beam is found, each new column start
  // empties it; after that it keeps filling up to the next column start. It ends as the whole
  // column around the beam, including records that come before and after the beam itself.
  std::vector<uint8_t*> column;
  bool done = false;
  for (int at = 0; at <= StreamSendOffset(stream) && StreamRecordAt(stream, at)[record::kLength] && !done;
       at += StreamRecordAt(stream, at)[record::kLength]) {
    uint8_t* rec = StreamRecordAt(stream, at);
    const bool columnStart = std::memcmp(rec, "vrte", 4) == 0 || std::memcmp(rec, "barl", 4) == 0;
    // Decided before the record is added, so the start of the following column does not get into
    // the list.
    if (columnStart && id >= 0) done = true;
    if (columnStart && id < 0) column.clear();
    if (!done) column.push_back(rec);
    if (std::memcmp(rec, "beam", 4) == 0 && id < 0) id = GetU16(rec, beam::kId);
  }
  ASSERT_GE(id, 0);
  for (uint8_t* rec : column) rec[record::kFlags] |= record::kSelected;
  // The records were marked by hand, so the stream's own flag and the score's selection count have
  // to be set by hand as well before DeleteSelection is called.
  stream[0] |= 0x80;
  doc->GetScore()->selectionCount = 1;
  const QByteArray before = Bytes(doc);
  ASSERT_EQ(doc->DeleteSelection(1, nullptr), 1);
  // The stream is fetched again, because deleting records may have changed what the earlier
  // pointer refers to.
  stream = CursorStream(H(doc), 0);
  int orphans = 0;
  for (int at = 0; at <= StreamSendOffset(stream) && StreamRecordAt(stream, at)[record::kLength];
       at += StreamRecordAt(stream, at)[record::kLength]) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    // A continuation belongs to a beam by its id. Only those carrying the id of the deleted beam
    // are counted; the staff's other beams keep theirs.
    if (std::memcmp(rec, "bea~", 4) == 0 && GetU16(rec, beam_cont::kId) == id) ++orphans;
  }
  EXPECT_EQ(orphans, 0) << "no continuation without its beam";
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_TRUE(messages.texts[0].contains("tempo")) << messages.texts[0].toStdString();
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

// View > Chord Symbols > Fonts... offers the font with its colour; OK keeps both.
TEST_F(DocEditCommands, ChordSymbolFontsOfferAColour) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // Starts as black, so the red found at the end can only come from the dialog.
  theScoreViewSettings.chordColor = RGB(0, 0, 0);
  bool shown = false;
  AnswerDialog<CFontEffectsDlg>([&](CFontEffectsDlg& d) {
    shown = true;
    // The search gives -1 when the list has no such entry, which the check below reports.
    const int red = d.ColorList()->findText(QStringLiteral("Red"));
    EXPECT_GE(red, 0);
    d.ColorList()->setCurrentIndex(red);
    // The dialog hands out a copy of its font, so the italic version has to be set back for the
    // change to count.
    QFont font = d.currentFont();
    font.setItalic(true);
    d.setCurrentFont(font);
    return true;
  });
  ASSERT_TRUE(DispatchCommand(*doc, edit_cmd::kChordFonts));
  // Shows that the script really ran; the flag is set from inside it.
  EXPECT_TRUE(shown);
  EXPECT_EQ(theScoreViewSettings.chordColor, RGB(255, 0, 0));
  EXPECT_NE(ChordFont(theScoreViewSettings).lfItalic, 0);
}

}  // namespace
