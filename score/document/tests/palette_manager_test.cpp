/*
 * These tests drive the global palette manager the way the score view and the frame do: tools are
 * chosen by id, then the selection, cursor id, status text, dialogs and bar windows are checked.
 * The manager, its PaletteToolFlags and theScoreViewSettings are process-wide, so the fixtures
 * reset or put them back around each test. Bar layout passes through two stages:
 * SaveRestoreBarLayout moves it between the windows and the packed places, and
 * SaveRestorePaletteState between those places and the stored settings, where 1 saves and 0
 * restores. Modal dialogs are answered by scripts that must be queued before the call that opens
 * them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "shell/window_placement.h"
#include "settings/settings_profile.h"
#include "settings/settings_records.h"
#include "platform/docview/main_frame_base.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"
#include "score/engine/tool_value_dialog.h"

using namespace palette;

namespace {

// The flags array is indexed by the distance from kFirstTool. The index is unchecked, and an id
// below kFirstTool would become a huge size_t, so pass only ids from kFirstTool to kLastTool.
bool Selected(int id) { return PaletteToolFlags[static_cast<size_t>(id - kFirstTool)] & kSelected; }
bool Enabled(int id) { return PaletteToolFlags[static_cast<size_t>(id - kFirstTool)] & kEnabled; }

// Gives each test an empty palette in the kRestoring state and a private copy of the view settings
// to put back. Tests that want tool dialogs must clear kRestoring themselves.
class PaletteToolTest : public testing::Test {
 protected:
  void SetUp() override {
    thePaletteManager.Reset();
    // No tool dialog opens while tools are chosen here.
    thePaletteManager.SetFlags(kRestoring, kRestoring);
    // Tests write rehearsalFlags and the replace bit straight into this global, so the whole
    // structure is copied here and written back in TearDown.
    savedView_ = theScoreViewSettings;
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override {
    thePaletteManager.Reset();
    theScoreViewSettings = savedView_;
    ClearModalScripts();
  }
  ScoreViewSettings savedView_{};
};

// Each row replays a series of choices from an empty palette and then compares the complete
// selection. SelectTool must return 1 for each of them, also when the choice takes a selected tool
// off again.
TEST_F(PaletteToolTest, SelectionRules) {
  struct Case {
    const char* name;
    std::vector<int> chosen;
    std::vector<int> selected;    // the selected tools afterwards, in id order
    std::vector<int> enabled;     // tools that must be enabled
    std::vector<int> disabled;    // tools that must be disabled
  };
  // Selected and enabled are separate bits: in the row with 16403 and 16410 the right beam is
  // selected and yet disabled, because a quarter takes no beam. Grace note 16413 is likewise
  // enabled for 1/32 and 1/128 but not for 1/64.
  const Case cases[] = {
      {"eighth then dot", {16404, 16432}, {16404, 16432}, {16410, 16413}, {}},
      {"dot then quarter keeps the dot", {16432, 16403}, {16403, 16432}, {}, {16410, 16413}},
      {"choosing a selected note again drops the dot", {16403, 16432, 16403}, {}, {}, {}},
      {"a note replaces another note", {16403, 16405}, {16405}, {}, {}},
      {"breve drops the dot", {16432, 16400}, {16400}, {}, {}},
      {"right beam with a quarter stays disabled", {16403, 16410}, {16403, 16410}, {}, {16410, 16411, 16412, 16413}},
      {"right beam with a sixteenth", {16405, 16410}, {16405, 16410}, {16410, 16411, 16412, 16413}, {}},
      {"one beam at a time", {16405, 16410, 16412}, {16405, 16412}, {16412}, {}},
      {"grace note up to 1/32", {16406}, {16406}, {16413}, {}},
      {"no grace note for 1/64", {16407}, {16407}, {16410}, {16413}},
      {"grace note up to 1/128 with a beam", {16408, 16411}, {16408, 16411}, {16413}, {}},
      {"modifier parenthesis stays with a note", {16403, 16421}, {16403, 16421}, {}, {}},
      {"a clef replaces a note", {16403, 16447}, {16447}, {}, {16410}},
  };
  for (const Case& c : cases) {
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(kRestoring, kRestoring);
    for (int id : c.chosen) EXPECT_EQ(thePaletteManager.SelectTool(id), 1) << c.name;
    std::vector<int> selected;
    // Walking the whole id range in ascending order gives a list that can be compared for
    // equality, so a tool left selected by mistake fails the row too.
    for (int id = kFirstTool; id <= kLastTool; ++id) {
      if (Selected(id)) selected.push_back(id);
    }
    EXPECT_EQ(selected, c.selected) << c.name;
    for (int id : c.enabled) EXPECT_TRUE(Enabled(id)) << c.name << " " << id;
    for (int id : c.disabled) EXPECT_FALSE(Enabled(id)) << c.name << " " << id;
  }
}

TEST_F(PaletteToolTest, CurrentToolAndOutsideIds) {
  // A lettered rehearsal tool is reported under its numbered id, 26 lower: 16564 - 26 = 16538.
  // FindSelectedTool gives the id as chosen, and finds nothing when its range is reversed.
  thePaletteManager.SelectTool(16564);
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 16538);
  EXPECT_EQ(thePaletteManager.FindSelectedTool(16562, 16571), 16564);
  EXPECT_EQ(thePaletteManager.FindSelectedTool(16571, 16562), 0);

  // The copy of the whole flag array shows that a refused id changes no tool at all. 16399 lies
  // just below the first tool, the breve 16400.
  const auto before = PaletteToolFlags;
  EXPECT_EQ(thePaletteManager.SelectTool(16399), 0);
  EXPECT_EQ(thePaletteManager.SelectTool(16573), 0);
  EXPECT_EQ(PaletteToolFlags, before);
  // The selected tool is a rehearsal mark here, so GetNoteTool falls back to the quarter, 16403.
  // Once 16426 is chosen it returns that instead.
  EXPECT_EQ(thePaletteManager.GetNoteTool(), 16403);
  thePaletteManager.SelectTool(16426);
  EXPECT_EQ(thePaletteManager.GetNoteTool(), 16426);
}

// In the modes that use the tool, the cursor id is the tool id plus offsets, and offsets add up: a
// lettered rehearsal mark in change mode gives 16537 + 256 + 26 = 16819. Modes that ignore the
// tool have an id of their own, or 0 for none.
TEST_F(PaletteToolTest, CursorIdsByModeAndTool) {
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<int> tools;  // chosen before
    int tool;
    // Passed through to CursorResourceFor; the Hand rows show it picking the pressed cursor, 306
    // in place of 305.
    int variant;
    bool lettered;
    int expected;
  };
  const Case cases[] = {
      {"insert note", kInsert, {}, 16403, 0, false, 16403},
      {"insert note over an object", kInsert | kObjectUnderPointer, {}, 16403, 0, false, 16403 + 2048},
      {"whole note over an object", kInsert | kObjectUnderPointer, {}, 16401, 0, false, 16401},
      {"change", kChange, {}, 16447, 0, false, 16447 + 256},
      {"insert lyric", kInsert, {}, 16530, 0, false, 16530 + 256},
      {"delete by group", kDeleteByGroup, {}, 16447, 0, false, 16447 + 512},
      {"eighth with right beam", kInsert, {16404, 16410}, 16404, 0, false, 16404 + 768},
      {"eighth with middle beam", kInsert, {16404, 16411}, 16404, 0, false, 16404 + 832},
      {"eighth with left beam", kInsert, {16404, 16412}, 16404, 0, false, 16404 + 896},
      {"quarter: beam inactive", kInsert, {16403, 16410}, 16403, 0, false, 16403},
      {"lettered rehearsal", kInsert, {}, 16537, 0, true, 16537 + 26},
      {"lettered rehearsal in change mode", kChange, {}, 16537, 0, true, 16537 + 256 + 26},
      {"numbered rehearsal", kInsert, {}, 16537, 0, false, 16537},
      {"selection mode", kSelectionMode | kChange, {}, 16403, 0, false, 20604},
      {"zoom", kZoom, {}, 16403, 0, false, 20603},
      {"paste", kPaste, {}, 16403, 0, false, 165},
      {"select", kSelect, {}, 16403, 0, false, 19353},
      {"delete any", kDeleteAny, {}, 16403, 0, false, 20602},
      {"properties", kProperties, {}, 16403, 0, false, 0},
      {"voice assignment", kVoiceAssignment, {}, 16403, 0, false, 0},
      {"hand", kHand, {}, 16403, 0, false, 305},
      {"hand pressed", kHand, {}, 16403, 0x101, false, 306},
      {"edit shape", kEditShape, {}, 16403, 0, false, 212},
      {"no tool, hidden shown", kInsert | kHiddenShown, {}, 0, 0, false, 20607},
      {"no tool", kInsert, {}, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(kRestoring, kRestoring);
    for (int id : c.tools) thePaletteManager.SelectTool(id);
    // The mask names the two state bits as well as the mode, so a row that leaves them out has
    // them cleared rather than keeping their earlier values.
    thePaletteManager.SetFlags(editModeMask | kObjectUnderPointer | kHiddenShown, c.mode);
    theScoreViewSettings.rehearsalFlags = c.lettered ? 1 : 0;
    EXPECT_EQ(thePaletteManager.CursorResourceFor(c.tool, c.variant), c.expected) << c.name;
  }
}

// The status bar says what a click does: the mode with its tool, or that a mode needing a tool
// has none, or the mode that takes no tool (the Hand after a file is opened).
TEST_F(PaletteToolTest, StateTextNamesTheModeAndTheTool) {
  const struct {
    uint32_t mode;
    int tool;  // 0: none chosen
    const char* text;
  } cases[] = {
      {kInsert, 16416, "Insert: Sharp"},
      {kChange, 16403, "Change: Note 1/4"},
      {kDeleteByGroup, 16510, "Delete by Group: Piano"},
      {kInsert, 0, "Insert: No tool: choose one in the palette"},
      {kChange, 0, "Change: No tool: choose one in the palette"},
      {kHand, 16416, "Hand: drag to move the page"},
      {kZoom, 0, "Zoom: click to zoom in, right-click to zoom out"},
      {kSelect, 16403, "Select: drag over what to select"},
      {kDeleteAny, 0, "Delete Any: click a symbol to delete it"},
      {kProperties, 0, "Properties: right-click a symbol"},
      {kEditShape, 0, "Edit Shape: drag a handle"},
      {kInsert | kSelectionMode, 16409, "Note Heads: Cluster"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Choosing a selected tool again takes it off, so each row starts from an empty selection; a
    // row with tool 0 needs that emptiness as its subject.
    thePaletteManager.ClearToolSelection(1);
    if (c.tool) {
      ASSERT_EQ(thePaletteManager.SelectTool(c.tool), 1);
    }
    thePaletteManager.SetFlags(editModeMask, c.mode);
    EXPECT_EQ(thePaletteManager.StateText(), c.text);
  }
}

TEST_F(PaletteToolTest, CursorFromTheSetOrTheArrow) {
  // The cursor set is an index file in which each line holds a cursor id, an image name and the
  // hot spot's x and y; lines starting with # are skipped. The image name is relative to the index
  // file, which stands beside c.png.
  QTemporaryDir dir;
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::black);
  ASSERT_TRUE(image.save(dir.filePath("c.png")));
  QFile index(dir.filePath("cursors.txt"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("# test set\n16403 c.png 3 4\n16404 missing.png 0 0\n");
  // Closing writes out the buffered text, so the manager finds the complete index when it reads
  // the file.
  index.close();
  thePaletteManager.SetCursorLibrary(index.fileName());

  // Insert mode adds no offset for these tools, so the cursor id looked up in the set is the tool
  // id itself.
  thePaletteManager.SetFlags(editModeMask, kInsert);
  const QCursor found = thePaletteManager.SetToolCursor(16403, 0);
  EXPECT_EQ(thePaletteManager.CursorResourceInUse(), 16403);
  EXPECT_EQ(found.hotSpot(), QPoint(3, 4));
  EXPECT_FALSE(thePaletteManager.GetFlags() & kArrowCursor);

  // Both failures end alike: the arrow shape, a resource in use of 0 and kArrowCursor set. The
  // flag was clear after the cursor found above, so it is these calls that set it.
  for (int tool : {16404, 16405}) {  // an unreadable image, an id the set lacks
    const QCursor arrow = thePaletteManager.SetToolCursor(tool, 0);
    EXPECT_EQ(arrow.shape(), Qt::ArrowCursor) << tool;
    EXPECT_EQ(thePaletteManager.CursorResourceInUse(), 0) << tool;
    EXPECT_TRUE(thePaletteManager.GetFlags() & kArrowCursor) << tool;
  }
  // The manager outlives this test while the temporary directory does not, so the path into it
  // must not stay behind.
  thePaletteManager.SetCursorLibrary(QString());
}

TEST_F(PaletteToolTest, RestoreSavedModeOpensNoDialog) {
  thePaletteManager.SelectTool(16497);
  thePaletteManager.SelectTool(16405);
  thePaletteManager.SelectTool(16405);
  thePaletteManager.SelectTool(16497);
  // Clearing kRestoring matters here: with the flag still set, no dialog could open and the empty
  // modal log below would prove nothing about RestoreSavedMode.
  thePaletteManager.SetFlags(kRestoring | editModeMask, kChange);
  EXPECT_EQ(thePaletteManager.SaveCurrentTool(), kChange);
  EXPECT_EQ(thePaletteManager.GetSavedTool(), 16497);

  // Mode and tool are both moved away from the saved pair, so the checks below can pass only if
  // the restore brings them back.
  thePaletteManager.SetFlags(editModeMask, kZoom);
  thePaletteManager.SelectTool(16447);
  thePaletteManager.RestoreSavedMode();
  EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('\n').toStdString();
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 16497);
  // With kRestoring in the mask, equality with kChange alone also shows that the restore does not
  // leave that flag set.
  EXPECT_EQ(thePaletteManager.GetFlags() & (editModeMask | kRestoring), kChange);
}

// A saved tool is more than one id: the sixteenth 16405 comes back with its middle beam 16411 and
// the dot 16432, and the beam is enabled again as the note allows.
TEST_F(PaletteToolTest, RestoreBringsBackBeamAndDot) {
  for (int id : {16405, 16411, 16432}) thePaletteManager.SelectTool(id);
  thePaletteManager.SaveCurrentTool();
  thePaletteManager.ClearToolSelection(1);
  thePaletteManager.SelectTool(16447);
  thePaletteManager.RestoreSavedMode();
  std::vector<int> selected;
  for (int id = kFirstTool; id <= kLastTool; ++id) {
    if (Selected(id)) selected.push_back(id);
  }
  EXPECT_EQ(selected, (std::vector<int>{16405, 16411, 16432}));
  EXPECT_TRUE(Enabled(16411));
}

// The answer depends on both the mode and the tag: a slur counts only in Edit Shape mode, while a
// note or an unknown tag does not count even there. The test has no fixture, so it resets the
// manager itself at the end.
TEST(PaletteShapeKinds, EditShapeModeOnly) {
  struct Case {
    const char* tag;
    uint32_t mode;
    int expected;
  };
  const Case cases[] = {{"slur", kEditShape, 1}, {"slur", kInsert, 0}, {"all8", kEditShape, 1},
                        {"fing", kEditShape, 1}, {"pedl", kEditShape, 1}, {"note", kEditShape, 0},
                        {"text", kEditShape, 1}, {"dyns", kEditShape, 1}, {"xxxx", kEditShape, 0}};
  for (const Case& c : cases) {
    thePaletteManager.SetFlags(editModeMask, c.mode);
    EXPECT_EQ(IsShapeEditableKind(c.tag), c.expected) << c.tag;
  }
  thePaletteManager.Reset();
}

// ---- tool dialogs ----

void TypeAndPress(int controlId, const QString& text, bool ok) {
  // The script runs later, when the next modal dialog opens, so the arguments are captured by
  // value. Call this before the SelectTool that opens the dialog.
  PushModalScript([=](QDialog& dialog) {
    // The dialog's fields carry their control number as object name. The text goes into the spin
    // box's inner line edit, as typing would, rather than through setValue.
    auto* edit = dialog.findChild<QSpinBox*>(QString::number(controlId));
    auto* line = edit ? edit->findChild<QLineEdit*>() : nullptr;
    if (!line) {
      ADD_FAILURE() << "the dialog's field " << controlId << " was expected";
      // Rejecting closes the dialog, so a missing field fails the test instead of leaving it
      // waiting in a modal loop.
      return dialog.reject();
    }
    line->setText(text);
    if (ok) dialog.accept(); else dialog.reject();
  });
}

TEST_F(PaletteToolTest, ToolDialogsTakeTheirValues) {
  thePaletteManager.SetFlags(kRestoring, 0);
  TypeAndPress(1152, QStringLiteral("99"), true);
  thePaletteManager.SelectTool(16497);
  EXPECT_EQ(theTimeSignatureNumerator, 99);
  EXPECT_EQ(theTimeSignatureDenominator, 4);

  // A cancelled dialog leaves the value at 2 but the tool stays selected, which is why the next
  // choice of 16431 takes it off.
  TypeAndPress(1152, QStringLiteral("9"), false);
  thePaletteManager.SelectTool(16431);
  EXPECT_EQ(theMultiRestMeasures, 2);
  // Queued before the deselecting choice on purpose: that choice opens no dialog and leaves the
  // script waiting for the one after it. The final count of 0 shows that each script was used.
  TypeAndPress(1152, QStringLiteral("9"), true);
  thePaletteManager.SelectTool(16431);  // deselects; no dialog
  thePaletteManager.SelectTool(16431);
  EXPECT_EQ(theMultiRestMeasures, 9);
  EXPECT_EQ(PendingModalScripts(), 0);
}

TEST_F(PaletteToolTest, RhythmicGroupsRefusesValuesOutOfRange) {
  thePaletteManager.SetFlags(kRestoring, 0);
  TypeAndPress(1153, QStringLiteral("65"), true);
  thePaletteManager.SelectTool(16503);  // the range message is answered by default; the dialog stays
  // Pressing OK on 65 does not store it: the value is still 1, and the log holds the message
  // naming the range 1 to 64.
  EXPECT_EQ(theRhythmicGroupValue, 1);
  EXPECT_TRUE(ModalLog().join('\n').contains("from 1 to 64")) << ModalLog().join('\n').toStdString();

  // This choice takes the tool off, so that the next one selects it afresh and opens the dialog
  // again.
  thePaletteManager.SelectTool(16503);
  TypeAndPress(1153, QStringLiteral("64"), true);
  thePaletteManager.SelectTool(16503);
  EXPECT_EQ(theRhythmicGroupValue, 64);
}

// The constructor's 64 limits the arrows, not the value: setValue(99) is accepted, as the time
// signature dialog needs, and the next step up then lands on 64 instead of 100. Stepping down
// stops at 1.
TEST(PaletteSpin, ArrowsStayInTheSpinRange) {
  ToolValueSpin spin(64, nullptr);
  spin.setValue(64);
  spin.stepBy(1);
  EXPECT_EQ(spin.value(), 64);
  spin.setValue(99);
  spin.stepBy(1);
  EXPECT_EQ(spin.value(), 64);
  spin.setValue(1);
  spin.stepBy(-1);
  EXPECT_EQ(spin.value(), 1);
}

// ---- bars and places ----

TEST(PalettePlaces, PackingRoundTrip) {
  // A place that fits comes back unchanged. A coordinate outside 0 to 4095 is brought to the
  // nearer limit, so -20 returns as 0 and 70000 as 4095, without spilling into the neighbouring
  // fields.
  struct Case {
    BarPlace in;
    BarPlace out;
  };
  const Case cases[] = {
      {{0, 0, 2, true}, {0, 0, 2, true}},
      {{365, 74, 1, false}, {365, 74, 1, false}},
      {{4095, 4095, 127, true}, {4095, 4095, 127, true}},
      {{-20, -1, 2, false}, {0, 0, 2, false}},
      {{5000, 70000, 3, true}, {4095, 4095, 3, true}},
  };
  for (const Case& c : cases) {
    const BarPlace back = UnpackBarPlace(PackBarPlace(c.in));
    EXPECT_EQ(back.left, c.out.left);
    EXPECT_EQ(back.top, c.out.top);
    EXPECT_EQ(back.columns, c.out.columns);
    EXPECT_EQ(back.shown, c.out.shown);
  }
  // Fixes the stored layout: left in the low 12 bits, top in the next 12, columns in 7 bits and
  // shown in the top bit. Here 316 is 0x13C, giving 0x0013C000, plus 0x02000000 for two columns
  // and 0x80000000 for shown. Changing it would misread places already saved.
  EXPECT_EQ(PackBarPlace({0, 316, 2, true}), 0x8213C000u);
}

// Adds the palette bars, created on a frame that the fixture owns. TearDown destroys them first,
// while the frame still exists, and only then resets the manager.
class PaletteBarsTest : public PaletteToolTest {
 protected:
  void SetUp() override {
    PaletteToolTest::SetUp();
    ASSERT_EQ(thePaletteManager.CreateBars(&frame_), 1);
  }
  void TearDown() override {
    thePaletteManager.DestroyBars();
    PaletteToolTest::TearDown();
  }
  std::vector<int> ShownBars() const {
    std::vector<int> shown;
    for (int id = kFirstBar; id < kFirstBar + kBarCount; ++id) {
      // isHidden reads the bar's own state, whereas isVisible would also depend on the parents,
      // and the frame is not shown here.
      if (!thePaletteManager.GetBar(id)->isHidden()) shown.push_back(id);
    }
    return shown;
  }
  MainFrameBase frame_;
};

// Follows one moved bar through both stages: window to packed place, place to settings, and back
// again. Place index 2 belongs to bar 16386, since places are counted from kFirstBar.
TEST_F(PaletteBarsTest, DefaultLayoutAndSavedPlacesRoundTrip) {
  thePaletteManager.LoadDefaultBarLayout();
  thePaletteManager.SaveRestoreBarLayout(0);
  EXPECT_EQ(ShownBars(), (std::vector<int>{16384, 16385, 16388}));
  EXPECT_EQ(thePaletteManager.GetBar(16385)->pos(), QPoint(0, 316));
  EXPECT_EQ(thePaletteManager.GetBar(16391)->m_nColumns, 1);

  thePaletteManager.GetBar(16386)->move(40, 50);
  thePaletteManager.TogglePaletteBar(16386);
  thePaletteManager.SaveRestoreBarLayout(1);
  thePaletteManager.SetFlags(kOpenAtStartup, kOpenAtStartup);
  thePaletteManager.SaveRestorePaletteState(1);
  // Cleared in memory after the save, so that finding it set further down shows it was read from
  // the settings.
  thePaletteManager.SetFlags(kOpenAtStartup, 0);
  const uint32_t saved = thePaletteManager.GetBarPlace(2);
  EXPECT_EQ(UnpackBarPlace(saved).left, 40);
  EXPECT_TRUE(UnpackBarPlace(saved).shown);

  // Overwrites the places with the defaults, so the saved place of bar 16386 can only come back
  // from the settings.
  thePaletteManager.LoadDefaultBarLayout();
  thePaletteManager.SaveRestorePaletteState(0);
  EXPECT_TRUE(thePaletteManager.GetFlags() & kOpenAtStartup);
  EXPECT_EQ(thePaletteManager.GetBarPlace(2), saved);
  thePaletteManager.SaveRestoreBarLayout(0);
  EXPECT_EQ(ShownBars(), (std::vector<int>{16384, 16385, 16386, 16388}));
}

TEST_F(PaletteBarsTest, OpenAtStartupZeroHidesAll) {
  thePaletteManager.LoadDefaultBarLayout();
  thePaletteManager.SaveRestorePaletteState(1);  // places with shown bits
  // Changes the stored setting behind the manager's back. Zero outweighs the shown bits in the
  // places: the restore then shows no bar and clears kOpenAtStartup.
  WriteSettingInt(269, 0);
  thePaletteManager.SaveRestorePaletteState(0);
  thePaletteManager.SaveRestoreBarLayout(0);
  EXPECT_EQ(ShownBars(), std::vector<int>{});
  EXPECT_FALSE(thePaletteManager.GetFlags() & kOpenAtStartup);
  // TearDown does not touch this setting, so the test puts 1 back for those that follow.
  WriteSettingInt(269, 1);
}

TEST_F(PaletteBarsTest, PlaceOutsideTheWorkAreaComesBack) {
  for (int index = 0; index < kBarCount; ++index) thePaletteManager.SetBarPlace(index, PackBarPlace({}));
  // Index 3 is bar 16387. The point fits the packed range, so it is the restore, not the packing,
  // that has to bring the bar back.
  thePaletteManager.SetBarPlace(3, PackBarPlace({4000, 4000, 2, true}));
  thePaletteManager.SaveRestoreBarLayout(0);
  CPaletteBar* bar = thePaletteManager.GetBar(16387);
  const RECT area = GetWorkArea();
  // QRect::right is the last column inside the rectangle while area.right is one past the edge,
  // hence the + 1. Vertically the bar may hang half out: a height of 100 over a bottom edge of
  // 1040 gives a top of 990.
  EXPECT_EQ(bar->frameGeometry().right() + 1, area.right);
  EXPECT_EQ(bar->frameGeometry().top(), area.bottom - bar->frameGeometry().height() / 2);
}

TEST_F(PaletteBarsTest, ShowingFindsAFreePlaceOrReplaces) {
  thePaletteManager.LoadDefaultBarLayout();
  thePaletteManager.SaveRestoreBarLayout(0);
  // Dynamics placed where Rests stands moves by 16 pixels.
  thePaletteManager.GetBar(16391)->move(thePaletteManager.GetBar(16385)->pos());
  // Rests stands at (0, 316), so one step of 16 in both directions gives (16, 332).
  thePaletteManager.TogglePaletteBar(16391);
  EXPECT_EQ(thePaletteManager.GetBar(16391)->pos(), QPoint(16, 332));
  thePaletteManager.TogglePaletteBar(16391);
  EXPECT_TRUE(thePaletteManager.GetBar(16391)->isHidden());

  // The replace option: Tempo takes the place of the Rests palette chosen from its menu.
  theScoreViewSettings.flags |= 0x10;
  thePaletteManager.SetReplaceBar(16385);
  thePaletteManager.TogglePaletteBar(16392);
  EXPECT_EQ(thePaletteManager.GetBar(16392)->pos(), QPoint(0, 316));
  EXPECT_TRUE(thePaletteManager.GetBar(16385)->isHidden());
  // Replacing uses the request up, so the next palette shown does not replace another one.
  EXPECT_EQ(thePaletteManager.GetReplaceBar(), 0);

  // Without the option nothing is replaced.
  theScoreViewSettings.flags &= ~0x10;
  thePaletteManager.SetReplaceBar(16384);
  thePaletteManager.TogglePaletteBar(16385);
  EXPECT_FALSE(thePaletteManager.GetBar(16384)->isHidden());

  thePaletteManager.ShowPaletteBars(1);
  // Showing all leaves out bar 16394, so ten bars appear.
  EXPECT_EQ(ShownBars().size(), 10u);
  EXPECT_TRUE(thePaletteManager.GetBar(16394)->isHidden());
  thePaletteManager.ShowPaletteBars(0);
  EXPECT_TRUE(ShownBars().empty());
}

TEST_F(PaletteBarsTest, ChoosingAToolShowsItsBarAndChecksItsButton) {
  // The bar opens although kRestoring is set by the fixture: that flag holds back the dialogs, not
  // the bars.
  thePaletteManager.SelectTool(16513);
  EXPECT_FALSE(thePaletteManager.GetBar(16391)->isHidden());
  EXPECT_TRUE(thePaletteManager.GetBar(16391)->Button(16513)->isChecked());
  // A dot does not open the Notes or Rests palette; its state shows on the Rests bar only.
  thePaletteManager.SelectTool(16432);
  EXPECT_TRUE(thePaletteManager.GetBar(16385)->isHidden());
  EXPECT_TRUE(thePaletteManager.GetBar(16385)->Button(16432)->isChecked());
  EXPECT_FALSE(thePaletteManager.GetBar(16384)->Button(16432)->isChecked());
  // Without a note the dot alone already disables the grace note, and the button follows even
  // though its bar is hidden.
  EXPECT_FALSE(thePaletteManager.GetBar(16384)->Button(16413)->isEnabled());
  EXPECT_EQ(thePaletteManager.GetBar(16391)->Button(16513)->toolTip(), QStringLiteral("Forte"));
  EXPECT_EQ(thePaletteManager.GetBar(16388)->Button(16468)->toolTip(), QStringLiteral("Start alt rep"));
}

TEST_F(PaletteBarsTest, LetteredRehearsalMarks) {
  thePaletteManager.SelectTool(16538);
  theScoreViewSettings.rehearsalFlags = 1;
  // Writing the settings field changes no button by itself. This call moves the selection to the
  // matching id in the other set, 16538 + 26 = 16564, and swaps which buttons are hidden.
  thePaletteManager.UpdateRehearsalButtons(1);
  EXPECT_EQ(thePaletteManager.FindSelectedTool(16536, 16571), 16564);
  CPaletteBar* bar = thePaletteManager.GetBar(16393);
  EXPECT_TRUE(bar->Button(16538)->isHidden());
  EXPECT_FALSE(bar->Button(16564)->isHidden());
  // The bar holds buttons for both numbers and letters; ten of them are hidden at a time.
  EXPECT_EQ(bar->ShownButtonCount(), static_cast<int>(PaletteBarButtons(16393).size()) - 10);
  theScoreViewSettings.rehearsalFlags = 0;
  thePaletteManager.UpdateRehearsalButtons(1);
  EXPECT_EQ(thePaletteManager.FindSelectedTool(16536, 16571), 16538);
}

TEST_F(PaletteBarsTest, RehearsalSwitchFloatsTheShownBarAgainInItsSavedColumns) {
  CPaletteBar* bar = thePaletteManager.GetBar(16393);
  bar->move(120, 90);
  thePaletteManager.TogglePaletteBar(16393);
  ASSERT_FALSE(bar->isHidden());
  const QSize twoColumns = bar->size();
  // Position and columns both differ from the window's, so the checks can tell which of the two is
  // taken over: the columns become 4 while the bar stays at (120, 90).
  thePaletteManager.SetBarPlace(9, PackBarPlace({300, 300, 4, true}));
  theScoreViewSettings.rehearsalFlags = 1;
  thePaletteManager.UpdateRehearsalButtons(1);
  EXPECT_EQ(bar->m_nColumns, 4);
  EXPECT_EQ(bar->pos(), QPoint(120, 90)) << "floated at its present place, not the saved one";
  EXPECT_GT(bar->width(), twoColumns.width());
  EXPECT_LT(bar->height(), twoColumns.height());
  EXPECT_EQ(bar->size(), bar->sizeHint());
  // Hidden, the bar takes the columns without being shown.
  thePaletteManager.TogglePaletteBar(16393);
  thePaletteManager.SetBarPlace(9, PackBarPlace({0, 0, 2, false}));
  theScoreViewSettings.rehearsalFlags = 0;
  thePaletteManager.UpdateRehearsalButtons(1);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->m_nColumns, 2);
}

// A frame whose palette commands reach the palette manager, as the program's frame does.
class PaletteMenuFrame : public MainFrameBase {
 public:
  PaletteMenuFrame() {
    OnCommandRange(16384, 16394, [](unsigned id) { thePaletteManager.TogglePaletteBar(static_cast<int>(id)); });
    // Supplies the check marks that the context menu test reads; a bar that does not exist counts
    // as unchecked.
    OnUpdateCommandRange(16384, 16394, [](CmdUI& ui) {
      const CPaletteBar* bar = thePaletteManager.GetBar(static_cast<int>(ui.Id()));
      ui.SetCheck(bar && !bar->isHidden());
    });
  }
};

// Like PaletteBarsTest, but the frame handles the palette commands, so a triggered menu item
// really shows or hides a bar. Each test starts with the default layout, bars 16384, 16385 and
// 16388 shown.
class PaletteContextMenuTest : public PaletteToolTest {
 protected:
  void SetUp() override {
    PaletteToolTest::SetUp();
    ASSERT_EQ(thePaletteManager.CreateBars(&frame_), 1);
    thePaletteManager.LoadDefaultBarLayout();
    thePaletteManager.SaveRestoreBarLayout(0);
  }
  void TearDown() override {
    thePaletteManager.DestroyBars();
    PaletteToolTest::TearDown();
  }
  // Right-clicks the bar; `answer` sees the open popup (null when none opened) and closes it.
  void RightClick(int barId, const std::function<void(QMenu*)>& answer) {
    // The timer must be set before the menu opens, because ShowContextMenu does not return while
    // the popup runs its own event loop. The timer fires inside that loop, and closing the popup
    // ends it.
    QTimer::singleShot(0, [answer] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      answer(popup);
      if (popup) popup->close();
    });
    thePaletteManager.ShowContextMenu(thePaletteManager.GetBar(barId), QPoint(5, 5));
    // When no menu opened there was no inner loop to fire the timer, so it fires here and the
    // answer receives null.
    QCoreApplication::processEvents();
  }
  // Menu actions carry their command id as data. Only the given menu's own actions are searched,
  // not its submenus, and null means there is no such item.
  static QAction* Item(QMenu* menu, unsigned id) {
    for (QAction* action : menu->actions()) {
      if (action->data().toUInt() == id) return action;
    }
    return nullptr;
  }
  PaletteMenuFrame frame_;
};

TEST_F(PaletteContextMenuTest, WithoutTheScoreMenuTheUserIsTold) {
  // Starts as true so that the test also fails if the callback never runs.
  bool opened = true;
  RightClick(16385, [&opened](QMenu* popup) { opened = popup != nullptr; });
  EXPECT_FALSE(opened);
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog().front().endsWith(QStringLiteral("Can't find menu."))) << ModalLog().front().toStdString();
}

TEST_F(PaletteContextMenuTest, ThePalettesMenuChecksTheShownOnesAndReplacesTheClickedOne) {
  // Loads the menu whose absence gives the message in the test above.
  ASSERT_TRUE(frame_.SetMenuResource(129));
  theScoreViewSettings.flags |= 0x10;
  std::vector<unsigned> checked;
  bool nested = false;
  RightClick(16385, [&](QMenu* popup) {
    if (!popup) return ADD_FAILURE() << "no menu";
    for (unsigned id = 16384; id <= 16394; ++id) {
      QAction* item = Item(popup, id);
      if (!item) return ADD_FAILURE() << "no item " << id;
      if (item->isChecked()) checked.push_back(id);
    }
    EXPECT_EQ(thePaletteManager.GetReplaceBar(), 16385);
    // A second right-click while the menu is open opens nothing more.
    thePaletteManager.ShowContextMenu(thePaletteManager.GetBar(16384), QPoint(9, 9));
    nested = QApplication::activePopupWidget() != popup;
    // Triggering runs the frame's command handler while the popup is still open, so the toggle
    // finds 16385 recorded as the bar to replace.
    Item(popup, 16391)->trigger();
  });
  EXPECT_EQ(checked, (std::vector<unsigned>{16384, 16385, 16388}));
  EXPECT_FALSE(nested);
  EXPECT_TRUE(thePaletteManager.GetBar(16385)->isHidden());
  EXPECT_FALSE(thePaletteManager.GetBar(16391)->isHidden());
  EXPECT_EQ(thePaletteManager.GetBar(16391)->pos(), QPoint(0, 316)) << "Dynamics takes the place of Rests";
  EXPECT_TRUE(ModalLog().isEmpty());

  // Without the replace option the chosen palette finds its own place.
  theScoreViewSettings.flags &= ~0x10;
  RightClick(16384, [](QMenu* popup) {
    if (!popup) return ADD_FAILURE() << "no menu";
    EXPECT_EQ(thePaletteManager.GetReplaceBar(), 0);
    Item(popup, 16392)->trigger();
  });
  EXPECT_FALSE(thePaletteManager.GetBar(16384)->isHidden());
  EXPECT_FALSE(thePaletteManager.GetBar(16392)->isHidden());
}


// Stands in for the recognition service and returns a result the test sets: 1 for success, 0 for
// failure.
class PaletteRecognitionRoad : public ScoreRoadsService {
 public:
  int NewScoreByRecognition(CEMFDoc&) override { return result; }
  int result = 1;
};

// Creating a score document shows the palettes at the saved places, and destroying the last one
// stores and hides them. Documents in between change nothing, so the order in which they are
// created and reset is part of the test.
TEST_F(PaletteBarsTest, ScoreDocumentsBringAndTakeThePalettes) {
  thePaletteManager.LoadDefaultBarLayout();
  auto first = std::make_unique<CEMFDoc>();
  EXPECT_EQ(ShownBars(), (std::vector<int>{16384, 16385, 16388})) << "a new score shows the saved places";
  auto second = std::make_unique<CEMFDoc>();
  first.reset();
  EXPECT_EQ(ShownBars().size(), 3u) << "a score is still open";
  thePaletteManager.GetBar(16385)->move(50, 60);

  // Letters for the rehearsal marks, through the menu command.
  second->OnViewRehearsalMarks(kCmdRehearsalLetters);
  EXPECT_EQ(theScoreViewSettings.rehearsalFlags & 1, 1);
  EXPECT_TRUE(thePaletteManager.GetBar(16393)->Button(16536)->isHidden());
  EXPECT_FALSE(thePaletteManager.GetBar(16393)->Button(16562)->isHidden());
  second->OnViewRehearsalMarks(kCmdRehearsalNumbers);
  EXPECT_EQ(theScoreViewSettings.rehearsalFlags & 1, 0);
  EXPECT_FALSE(thePaletteManager.GetBar(16393)->Button(16536)->isHidden());

  // A recognised score puts the palettes back at their defaults; a failed one leaves them.
  PaletteRecognitionRoad road;
  // Declared after road, so it is destroyed first and the service is uninstalled before the object
  // it points to goes away.
  ScopedService<ScoreRoadsService> installed(SetScoreRoadsService, &road);
  road.result = 0;
  EXPECT_EQ(second->NewScoreByRecognition(), 0);
  EXPECT_EQ(thePaletteManager.GetBar(16385)->pos(), QPoint(50, 60));
  // Stores (50, 60) as the saved place, so the next document restores it there and the successful
  // recognition has a visible change to make, back to (0, 316).
  thePaletteManager.SaveRestoreBarLayout(1);
  auto recognised = std::make_unique<CEMFDoc>();
  EXPECT_EQ(thePaletteManager.GetBar(16385)->pos(), QPoint(50, 60)) << "the saved places";
  road.result = 1;
  EXPECT_EQ(recognised->NewScoreByRecognition(), 1);
  EXPECT_EQ(thePaletteManager.GetBar(16385)->pos(), QPoint(0, 316));

  thePaletteManager.GetBar(16385)->move(70, 80);
  recognised.reset();
  second.reset();
  EXPECT_TRUE(ShownBars().empty()) << "the last score hides the palettes";
  EXPECT_EQ(UnpackBarPlace(thePaletteManager.GetBarPlace(1)).left, 70);
  // The shown bit is set although the bar is now hidden, so the layout has to be stored before the
  // bars are hidden; the other order would lose which palettes were open.
  EXPECT_TRUE(UnpackBarPlace(thePaletteManager.GetBarPlace(1)).shown);
}

}  // namespace
