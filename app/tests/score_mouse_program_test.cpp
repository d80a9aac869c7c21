// The score window as the program runs it: the real services, the main frame with its menus and
// palette bars, the fixture score opened by the application. The edit mode is chosen through the
// frame's command, tools through the palette bars' buttons, and clicks reach the view's viewport.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/testing/scratch_dir.h"
#include "settings/settings_records.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"
#include "score/engine/draw_options.h"
#include "score/engine/music_font.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kEighthTool = 16404, kRightBeamTool = 16410, kSegnoTool = 16467;

class ProgramScoreMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    // The music font, as the program's start-up registers it.
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create());
    app_.SetMainFrame(frame_.get());
    ProgramShellWindows().RegisterDocTemplates(app_);
    frame_->resize(1600, 1100);
    frame_->show();
    QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf"), dir_.file("song.enf"));
    doc_ = qobject_cast<CEMFDoc*>(app_.OpenDocumentFile(dir_.file("song.enf")));
    ASSERT_NE(doc_, nullptr);
    for (View* v : doc_->Views())
      if (auto* view = qobject_cast<CEMFView*>(v); view && !view->IsImagePane()) view_ = view;
    ASSERT_NE(view_, nullptr);
    view_->SetZoom(8, nullptr, nullptr);  // 50 %
    QApplication::processEvents();
  }
  void TearDown() override {
    app_.Docs().CloseAllDocuments();
    QApplication::processEvents();
    app_.SetMainFrame(nullptr);
    frame_.reset();
    thePaletteManager.Reset();
    RemoveServices();
  }

  // A command as the menu or the toolbar runs it: only while its update enables it.
  void Run(unsigned id) {
    QAction* action = frame_->Action(id);
    ASSERT_NE(action, nullptr) << id;
    // A disabled action does not trigger: its state first, as opening the menu sets it.
    frame_->UpdateAction(action);
    action->trigger();
    QApplication::processEvents();
  }
  static void Press(unsigned tool) {
    int bar = -1;
    for (int id = palette::kFirstBar; id < palette::kFirstBar + palette::kBarCount && bar < 0; ++id)
      for (int button : PaletteBarButtons(id))
        if (button == static_cast<int>(tool)) bar = id;
    CPaletteBar* palette = thePaletteManager.GetBar(bar);
    ASSERT_NE(palette, nullptr) << tool;
    palette->Button(static_cast<int>(tool))->click();
  }
  // The pointer comes over a page point and clicks there.
  void Click(POINT page) {
    const POINT device = view_->Scale().ScalePoint(page.x, page.y);
    const QPoint at = QPoint(device.x, device.y) - view_->GetPageOrigin();
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(at), QPointF(view_->Viewport()->mapToGlobal(at)),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view_->Viewport(), &event);
    }
    QApplication::processEvents();
  }
  // Row 0 on the first staff of the second system, its stream.
  uint8_t* SecondSystem() {
    ScoreHeader* header = doc_->GetScore()->GetHeader();
    return CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false) ? CursorStream(header, 0) : nullptr;
  }
  int Count(const char* tag) {
    int n = 0;
    ForEachRecord(SecondSystem(), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }

  ScratchDir dir_;
  CNotationApp app_;
  std::unique_ptr<CMainFrame> frame_;
  CEMFDoc* doc_ = nullptr;
  CEMFView* view_ = nullptr;
};

// A pair of eighths and a segno put in with the palette's buttons and clicks, and taken back by
// Undo.
TEST_F(ProgramScoreMouse, PaletteClicksPutInABeamedPairAndARepeatSign) {
  // The score opens in Hand mode, where a click enters nothing; Insert comes from the menu.
  EXPECT_TRUE(thePaletteManager.GetFlags() & palette::kHand);
  EXPECT_TRUE(UpdateCommand(*frame_, kCmdEditModeHand).Check());
  ASSERT_TRUE(UpdateCommand(*frame_, kCmdEditModeInsert).Enabled());
  EXPECT_FALSE(UpdateCommand(*frame_, kCmdEditModeInsert).Check());

  // The gap after the half note of the second system's first measure, and the barline closing it.
  uint8_t* stream = SecondSystem();
  ASSERT_NE(stream, nullptr);
  int lastColumnRight = -1, closing = -1, measure = 0;
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    const ShortRect* e = record::Extent(rec);
    if (TagIs(rec, "barl") && lastColumnRight >= 0 && ++measure == 1) closing = (e->left + e->right) / 2;
    if (TagIs(rec, "vrte") && closing < 0) lastColumnRight = e->right;
    return closing < 0;
  });
  ASSERT_GT(closing, lastColumnRight + 60) << "room for two eighths";
  const POINT origin = doc_->GetScore()->GetStaffOrigin(0);
  RECT staff{};
  ASSERT_TRUE(doc_->GetScore()->GetStaffRect(0, &staff));
  const int line = (staff.bottom - staff.top) / 4;
  const POINT corner = view_->Scale().ScalePoint(staff.left - 100, staff.top - 300);
  view_->ScrollToRowPage(0, corner.x, corner.y);
  QApplication::processEvents();
  const int gap = closing - lastColumnRight;
  const POINT first{origin.x + lastColumnRight + gap / 3, staff.top + 2 * line};
  const POINT second{origin.x + lastColumnRight + 2 * gap / 3, staff.top + 2 * line - line / 2};
  const int stems = Count("stem"), beams = Count("beam");

  Click(first);
  EXPECT_EQ(Count("stem"), stems) << "Hand mode enters nothing";

  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeInsert));
  EXPECT_TRUE(UpdateCommand(*frame_, kCmdEditModeInsert).Check());
  ASSERT_NO_FATAL_FAILURE(Press(kEighthTool));
  ASSERT_NO_FATAL_FAILURE(Press(kRightBeamTool));
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), kEighthTool);
  Click(first);
  EXPECT_TRUE(thePaletteManager.IsToolActive(16412)) << "the next eighth closes the beam from the left";
  Click(second);
  EXPECT_EQ(Count("stem"), stems + 2);
  EXPECT_TRUE(doc_->IsModified());
  // One beam over both stems: its start counts two stems, its continuation carries its number.
  int pairBeam = -1, pairId = -1, continuations = 0;
  ForEachRecord(SecondSystem(), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam") && rec[beam::kStemCount] == 2 && record::Extent(rec)->left >= lastColumnRight)
      pairBeam = at, pairId = GetU16(rec, beam::kId);
    if (TagIs(rec, "bea~") && pairBeam >= 0 && GetU16(rec, beam_cont::kId) == pairId) ++continuations;
    return true;
  });
  EXPECT_GE(pairBeam, 0) << "the pair is one beam";
  EXPECT_EQ(continuations, 1);
  EXPECT_EQ(Count("beam"), beams + 1);

  // A segno on the barline closing the measure.
  const int signs = Count("repe");
  ASSERT_NO_FATAL_FAILURE(Press(kSegnoTool));
  Click(POINT{origin.x + closing, staff.top + 2 * line});
  EXPECT_EQ(Count("repe"), signs + 1);

  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  EXPECT_EQ(Count("repe"), signs);
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  EXPECT_EQ(Count("stem"), stems);
  EXPECT_EQ(Count("beam"), beams);
}

// The tool buttons of the toolbars choose their tool, as the palette bars do.
TEST_F(ProgramScoreMouse, ToolbarToolButtonsChooseTheirTool) {
  constexpr unsigned kLyricTool = 16530;
  QAction* button = nullptr;
  for (QAction* action : frame_->findChildren<QAction*>())
    if (action->data().toUInt() == kLyricTool) button = action;
  ASSERT_NE(button, nullptr) << "the Lyric button of the text toolbar";
  frame_->UpdateAction(button);
  ASSERT_TRUE(button->isEnabled());
  button->trigger();
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), static_cast<int>(kLyricTool));
  EXPECT_TRUE(UpdateCommand(*frame_, kLyricTool).Check());
  DispatchCommand(*frame_, kEighthTool);  // the key 3 posts it
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), kEighthTool);
  EXPECT_FALSE(UpdateCommand(*frame_, kLyricTool).Check());
  EXPECT_TRUE(UpdateCommand(*frame_, kEighthTool).Check());
}

// The modes of the Edit Mode menu: one at a time, Zoom and Select come back to the mode before.
TEST_F(ProgramScoreMouse, EditModesComeFromTheMenuAndTogglesReturnToTheModeBefore) {
  struct Step {
    unsigned command;
    uint32_t mode;
  };
  const Step steps[] = {
      {kCmdEditModeInsert, palette::kInsert},         {kCmdEditModeChange, palette::kChange},
      {kCmdEditModeZoom, palette::kZoom},             {kCmdEditModeZoom, palette::kChange},
      {kCmdEditModeDeleteByGroup, palette::kDeleteByGroup}, {kCmdEditModeSelect, palette::kSelect},
      {kCmdEditModeSelect, palette::kDeleteByGroup},  {kCmdEditModeDeleteAny, palette::kDeleteAny},
      {kCmdEditModeProperties, palette::kProperties}, {kCmdEditModeHand, palette::kHand},
  };
  for (const Step& s : steps) {
    ASSERT_NO_FATAL_FAILURE(Run(s.command));
    EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, s.mode) << s.command;
  }
  const unsigned radios[] = {kCmdEditModeInsert, kCmdEditModeChange, kCmdEditModeDeleteByGroup, kCmdEditModeDeleteAny,
                             kCmdEditModeSelect, kCmdEditModeProperties, kCmdEditModeHand, kCmdEditModeZoom};
  for (unsigned id : radios) EXPECT_EQ(UpdateCommand(*frame_, id).Check(), id == kCmdEditModeHand ? 1 : 0) << id;

  // Edit Shape shows the handles and drops the tool; leaving it with a tool chosen gives Insert.
  ASSERT_NO_FATAL_FAILURE(Run(palette::kEditShapeCommand));
  EXPECT_TRUE(doc_->GetScore()->DrawState().ShapeHandles());
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 0);
  ASSERT_NO_FATAL_FAILURE(Press(kEighthTool));
  ASSERT_NO_FATAL_FAILURE(Run(palette::kEditShapeCommand));
  EXPECT_FALSE(doc_->GetScore()->DrawState().ShapeHandles());
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kInsert);
}

// Options and selection edits from the real frame's menu commands, with their marks and Undo.
TEST_F(ProgramScoreMouse, MenuOptionsAndSelectionEditsRunThroughTheFrame) {
  const ScoreViewSettings savedView = theScoreViewSettings;
  const uint32_t savedFlags = theApplicationSettings.flags;
  theApplicationSettings.flags &= ~kAppHiddenSymbolsHint;
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kColorModeFirst + 1));  // Options/Color Mode/Voice
  EXPECT_EQ(UpdateCommand(*frame_, edit_cmd::kColorModeFirst + 1).Check(), 1);
  EXPECT_EQ(UpdateCommand(*frame_, edit_cmd::kColorModeFirst).Check(), 0);
  EXPECT_EQ(DrawOptions().colorMode, 1u);
  ASSERT_NO_FATAL_FAILURE(Run(33183));  // View/Page Numbers/Left
  EXPECT_EQ((theScoreViewSettings.pageNumbers >> 2) & 3, 1);
  EXPECT_EQ(UpdateCommand(*frame_, 33183).Check(), 1);
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kHiddenSymbols));
  EXPECT_EQ(UpdateCommand(*frame_, edit_cmd::kHiddenSymbols).Check(), 1);
  EXPECT_TRUE(DrawOptions().showHidden);
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kHiddenSymbols));
  EXPECT_FALSE(DrawOptions().showHidden);

  // Select All, then Flip Stem: one step that Undo takes back.
  const auto bytes = [&] {
    const QString path = dir_.file("state.enf");
    EXPECT_EQ(doc_->GetScore()->WriteEnf(path), 1);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes();
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kSelectAll));
  EXPECT_TRUE(doc_->GetScore()->IsPartSelected(0));
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kFlipStem));
  EXPECT_NE(bytes(), before);
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  EXPECT_EQ(bytes(), before);
  // Paste with no selection arms the click, with its mark; again, the mode before comes back.
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kSelectAll));
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditCopy));
  ScoreSetSelection(doc_->GetScore()->GetHeader(), 32, 0);
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeInsert));
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kPaste));
  EXPECT_EQ(UpdateCommand(*frame_, edit_cmd::kPaste).Check(), 1);
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kPaste);
  ASSERT_NO_FATAL_FAILURE(Run(edit_cmd::kPaste));
  EXPECT_EQ(UpdateCommand(*frame_, edit_cmd::kPaste).Check(), 0);
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kInsert);
  theScoreViewSettings = savedView;
  theApplicationSettings.flags = savedFlags;
  ApplyDisplaySettings();
}

}  // namespace
