// The score view's mouse driven by mouse events on an offscreen view: the routing of a press by
// mode, tool, keys and buttons, the note drag with its undo step, band selection, the active staff
// following the pointer and the band's auto-scroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <cstdio>

#include "app/settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/palette_engine_link.h"
#include "score/document/palette_manager.h"
#include "score/engine/music_font.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/drag_records.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/chord_editing.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"

namespace {

bool LeftButtonHeld(HeldKey key) { return key == HeldKey::kLeftButton; }
HeldKey g_heldKey = HeldKey::kTab;
bool g_keyHeld = false;
bool InjectedKeys(HeldKey key) {
  if (key == HeldKey::kLeftButton || key == HeldKey::kRightButton) return false;
  return g_keyHeld && key == g_heldKey;
}
Qt::KeyboardModifiers g_modifiers = Qt::NoModifier;
Qt::KeyboardModifiers InjectedModifiers() { return g_modifiers; }

class ViewMouseTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
    host.bits = 0;
    InstallPaletteToolHandlers(true);
    g_modifiers = Qt::NoModifier;
    g_keyHeld = false;
    previousModifiers_ = SetModifierSource(InjectedModifiers);
  }
  void TearDown() override {
    SetModifierSource(previousModifiers_);
    SetKeyStateSource(nullptr);
    NoteMouseButtons(Qt::NoButton);
    InstallPaletteToolHandlers(false);
    thePaletteManager.Reset();
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  CEMFView* OpenView() { return OpenFixtureView(docTemplate); }
  // A page point of the view's page in window pixels.
  static QPoint ClientOf(CEMFView* view, POINT page) {
    const POINT at = view->Scale().ScalePoint(page.x, page.y);
    return QPoint(at.x, at.y) - view->GetPageOrigin();
  }
  static void Send(CEMFView* view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), QPointF(view->Viewport()->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(view->Viewport(), &event);
  }
  static void Click(CEMFView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
    Send(view, QEvent::MouseButtonPress, at, button, button, mods);
    Send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
    QApplication::processEvents();
  }
  static void Drag(CEMFView* view, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    Send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, from, button, button);
    Send(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    Send(view, QEvent::MouseMove, to, Qt::NoButton, button);
    Send(view, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    QApplication::processEvents();
  }
  static RECT StaffRect(CEMFScore* score, int system, int staff) {
    RECT r{};
    if (CursorSeekStaff(score->GetHeader(), 0, 0, 0, system, staff, 0, false)) score->GetStaffRect(0, &r);
    return r;
  }
  static int CountSelected(ScoreHeader* header) {
    int n = 0;
    uint8_t* stream = CursorStream(header, 0);
    for (int at = 0; stream && at < StreamRecordsEnd(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (rec[record::kLength] == 0) break;
      n += (rec[record::kFlags] & record::kSelected) ? 1 : 0;
      at += rec[record::kLength];
    }
    return n;
  }
  static int CountTag(ScoreHeader* header, const char* tag) {
    int n = 0;
    uint8_t* stream = CursorStream(header, 0);
    for (int at = 0; stream && at < StreamRecordsEnd(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (rec[record::kLength] == 0) break;
      n += TagIs(rec, tag);
      at += rec[record::kLength];
    }
    return n;
  }
  // The first note of row 0's staff that the model finds under a page point: its offset and the
  // point.
  static int FirstNote(CEMFScore* score, POINT* head) {
    ScoreHeader* header = score->Header();  // the score's store made current
    RECT staff{};
    if (!score->GetStaffRect(0, &staff)) return -1;
    for (int x = staff.left; x < staff.right; x += 6) {
      for (int y = staff.top - 30; y < staff.bottom + 30; y += 3) {
        if (StaffFindNoteAtPoint(header, ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}) < 0) continue;
        const StaffSlot* slot = CursorSlot(header, 0);
        if (!slot || slot->note <= 0) continue;
        // Centred on the note's step.
        CStaffContext ctx;
        const uint8_t* note = StreamRecordAt(CursorStream(header, 0), slot->note);
        *head = POINT{x, ctx.Setup(*score, 0, nullptr) ? ctx.scoreOriginY + ctx.GetStepY(note[note::kStep], 0) : y};
        return slot->note;
      }
    }
    return -1;
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  ScopedService<PaletteStateService> palette_{SetPaletteStateService, &ManagerPaletteState()};
  ModifierSource previousModifiers_ = nullptr;
};

TEST(ViewMouseFlags, ToolFlagsFollowTheModeTheToolAndTheRightButton) {
  struct Row {
    uint32_t mode;
    int tool;
    bool right;
    int flags;
  };
  const Row rows[] = {
      {palette::kVoiceAssignment, 16403, false, 0x20},  // voice assignment
      {palette::kDeleteByGroup, 16504, false, 0},       // Delete by Group, whatever the tool
      {palette::kSelect, 16403, true, 0x11},            // Select with the right button: an area
      {palette::kSelect, 16403, false, 0x03},           // Select: band, tuplets completed
      {palette::kInsert, 16440, false, 0},              // Trill in Insert mode
      {palette::kChange, 16440, false, 0x09},           // Trill otherwise: applied over the band
      {palette::kInsert, 16504, false, 0x0F},           // Crescendo: selected, applied over the band
      {palette::kInsert, 16403, false, 0},              // a note at the point
      {palette::kInsert, 16534, false, 0x09},           // Pedal
      {palette::kInsert, 16561, false, 0x0F},           // Septuplet
  };
  for (const Row& row : rows)
    EXPECT_EQ(CEMFView::ComputeToolFlags(row.mode, row.tool, row.right), row.flags)
        << "mode " << std::hex << row.mode << " tool " << std::dec << row.tool;
  EXPECT_EQ(IsSpanTool(16440), 1);
  EXPECT_EQ(IsSpanTool(16403), 0);
}

TEST_F(ViewMouseTest, ZoomModeStepsOneZoomInAndOutWithTheRightButton) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  const int before = view->ZoomIndex();
  thePaletteManager.SetFlags(palette::editModeMask, palette::kZoom);
  const QPoint at(200, 200);
  Click(view, at);
  EXPECT_EQ(view->ZoomIndex(), before + 1);
  Click(view, at, Qt::RightButton);
  EXPECT_EQ(view->ZoomIndex(), before);
  EXPECT_FALSE(view->GetDoc()->IsModified());
}

TEST_F(ViewMouseTest, CtrlClickPicksTheSymbolAndSwitchesToInsertUnlessInChange) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  POINT head{};
  ASSERT_GE(FirstNote(score, &head), 0);
  const QPoint at = ClientOf(view, head);
  struct Row {
    uint32_t mode, after;
  };
  for (const Row row : {Row{palette::kDeleteByGroup, palette::kInsert}, Row{palette::kChange, palette::kChange}}) {
    thePaletteManager.SetFlags(palette::editModeMask, row.mode);
    ASSERT_EQ(thePaletteManager.SelectTool(16532), 1);
    g_modifiers = Qt::ControlModifier;
    Click(view, at, Qt::LeftButton, Qt::ControlModifier);
    g_modifiers = Qt::NoModifier;
    const int tool = thePaletteManager.GetCurrentTool();
    EXPECT_TRUE(tool >= 16400 && tool <= 16408) << "picked " << tool;
    EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, row.after);
  }
  EXPECT_FALSE(view->GetDoc()->IsModified());
}

TEST_F(ViewMouseTest, WithControllersInLineViewAClickChangesNothing) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  const RECT staff = StaffRect(score, 0, 0);
  const QPoint at = ClientOf(view, POINT{staff.left + 1560, (staff.top + staff.bottom) / 2});
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16402), 1);
  const uint8_t kept = theScoreViewSettings.controllerMode;
  const int stems = CountTag(score->GetHeader(), "stem");
  theScoreViewSettings.controllerMode = static_cast<uint8_t>((kept & 0xF0) | 3);
  Click(view, at);
  theScoreViewSettings.controllerMode = kept;
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CountTag(score->GetHeader(), "stem"), stems);
  EXPECT_FALSE(view->GetDoc()->IsModified());
  // The same click without the controllers inserts.
  Click(view, at);
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CountTag(score->GetHeader(), "stem"), stems + 1);
}

TEST_F(ViewMouseTest, SelectWithTheRightButtonLeavesTheBandAsAnArea) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  Drag(view, QPoint(100, 100), QPoint(220, 180), Qt::RightButton);
  EXPECT_FALSE(view->IsTracking());
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kSelectKeepArea);
  const RECT band = NormalizedRect(view->TrackerRect());
  EXPECT_EQ(band.right - band.left, 120);
  EXPECT_EQ(band.bottom - band.top, 80);
  // With the left button the band goes at the release.
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  Drag(view, QPoint(100, 100), QPoint(220, 180));
  EXPECT_TRUE(IsRectEmpty(NormalizedRect(view->TrackerRect())));
}

TEST_F(ViewMouseTest, ANoteDraggedTwoStepsIsOneUndoStep) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  view->SetZoom(9, nullptr, nullptr);  // 100 %: a step is several pixels
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  POINT head{};
  const int note = FirstNote(score, &head);
  ASSERT_GE(note, 0);
  const int step = StreamRecordAt(CursorStream(score->GetHeader(), 0), note)[note::kStep];
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*score, 0, nullptr));
  const int target = ctx.scoreOriginY + ctx.GetStepY(step + 2, 0);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  thePaletteManager.SetFlags(palette::editModeMask, palette::kChange | palette::kSelectionMode);
  Drag(view, ClientOf(view, head), ClientOf(view, POINT{head.x, target}));
  EXPECT_GT(UndoEntryCount(doc->GetStore()), entries);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  // The note went up; the drag itself left nothing else behind.
  EXPECT_NE(Bytes(doc), before);
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  EXPECT_NE(StaffFindNoteAtPoint(score->Header(), ShortPoint{static_cast<int16_t>(head.x), static_cast<int16_t>(head.y)}),
            note) << "no longer at its old step";
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(ViewMouseTest, BandsSelectAndCtrlClickAdds) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  const RECT staff = StaffRect(score, 0, 0);
  const uint32_t address = score->GetStaffAddress(view->Row());
  POINT head{};
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_GE(FirstNote(score, &head), 0);
  // A band over the first measures of the first staff, right of the first note.
  auto bandRect = [&] { return RECT{head.x + 60, staff.top - 20, staff.left + 1400, staff.bottom + 20}; };
  RECT band = bandRect();
  EXPECT_EQ(view->SelectInRect(view->Row(), &band, 4), 1);
  EXPECT_FALSE(IsRectEmpty(band));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int first = CountSelected(header);
  EXPECT_GT(first, 0);
  // The same band again changes nothing.
  RECT again = bandRect();
  view->SelectInRect(view->Row(), &again, 4);
  EXPECT_TRUE(IsRectEmpty(again));
  // Ctrl+click adds the note under the pointer; a Ctrl band of 20 x 20 replaces the selection.
  g_modifiers = Qt::ControlModifier;
  RECT click{head.x, head.y, head.x, head.y};
  view->SelectInRect(view->Row(), &click, 4);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int added = CountSelected(header);
  RECT small{head.x - 10, head.y - 10, head.x + 10, head.y + 10};
  view->SelectInRect(view->Row(), &small, 4);
  g_modifiers = Qt::NoModifier;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_GT(added, first);
  EXPECT_LT(CountSelected(header), added);
  EXPECT_GT(CountSelected(header), 0);
  EXPECT_EQ(score->GetStaffAddress(view->Row()), address) << "the row stays where it was";
}

TEST_F(ViewMouseTest, TheActiveStaffFollowsThePointerUnlessCapsLockOrTab) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  const RECT second = StaffRect(score, 0, 1);
  const RECT first = StaffRect(score, 0, 0);
  ASSERT_FALSE(IsRectEmpty(second));
  const QPoint overSecond = ClientOf(view, POINT{second.left + 500, (second.top + second.bottom) / 2});
  const QPoint overFirst = ClientOf(view, POINT{first.left + 500, (first.top + first.bottom) / 2});
  Send(view, QEvent::MouseMove, overFirst, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(CursorGetStaffIndex(header, 0), 0);
  SetKeyStateSource(InjectedKeys);
  for (const HeldKey key : {HeldKey::kCapsLock, HeldKey::kTab}) {
    g_heldKey = key;
    g_keyHeld = true;
    Send(view, QEvent::MouseMove, overSecond, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  }
  g_keyHeld = false;
  Send(view, QEvent::MouseMove, overSecond, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  // Both staves are repainted.
  const QRect repaint = view->LastInvalidation().rect;
  EXPECT_TRUE(repaint.contains(overFirst) && repaint.contains(overSecond));
}

TEST_F(ViewMouseTest, ABandHeldBelowTheWindowScrollsDownAndStopsAtTheEnd) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  view->SetZoom(9, nullptr, nullptr);
  DispatchCommand(*view, kCmdScrollingVertical);
  QApplication::processEvents();
  ASSERT_EQ(view->DisplayMode(), 1);
  ASSERT_GT(view->Axis(1).limit, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  const QSize client = view->ClientSize();
  Send(view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  const QPoint below(200, client.height() + 40);
  Send(view, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(view->AutoScrollRunning());
  int last = view->Axis(1).position;
  EXPECT_GT(last, 0);
  for (int i = 0; i < 2000 && view->AutoScrollRunning(); ++i) {
    view->OnAutoScrollTimer();
    QApplication::processEvents();
    EXPECT_GE(view->Axis(1).position, last);
    last = view->Axis(1).position;
  }
  EXPECT_FALSE(view->AutoScrollRunning()) << "stopped at the end of the score";
  EXPECT_EQ(view->Axis(1).position, view->Axis(1).limit);
  // Back inside, nothing runs.
  Send(view, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
  Send(view, QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(view->AutoScrollRunning());
  Send(view, QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
}

TEST_F(ViewMouseTest, ARightClickInPropertiesModeOpensTheSystemAndStaffMenu) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  static QStringList shown;
  shown.clear();
  auto* previous = CEMFView::theMenuRunner;
  CEMFView::theMenuRunner = [](QMenu* menu, QPoint) {
    for (QAction* action : menu->actions()) shown << action->text();
    for (QAction* action : menu->actions()[0]->menu()->actions()) shown << QString::number(action->data().toUInt());
  };
  thePaletteManager.SetFlags(palette::editModeMask, palette::kProperties);
  Click(view, QPoint(150, 150), Qt::RightButton);
  CEMFView::theMenuRunner = previous;
  EXPECT_EQ(shown, (QStringList{"System", "Staff", "32827", "32830", "32833"}));
  EXPECT_FALSE(view->GetDoc()->IsModified());
}


TEST_F(ViewMouseTest, TheTitleBlockIsGrabbedOnlyOnPageOneWhileATitleIsShown) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  SetKeyStateSource(LeftButtonHeld);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kEditShape);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  uint8_t* part = CursorRow(header, 0)->partBlock;
  const uint8_t* format = CursorGetPageFormat(header, 0);
  ASSERT_TRUE(part && format);
  std::snprintf(header->title, sizeof header->title, "Title");
  header->composer[0] = 0;
  const int position = Get16(part, part_block::kHeadingY);
  const int x = Get16(format, page_format::kLeftMargin) + 100;
  struct Row {
    uint8_t options;
    bool taken;
  };
  for (const Row row : {Row{0, false}, Row{1, true}}) {
    part[part_block::kHeadingOptions] = row.options;
    CHeaderDrag drag;
    EXPECT_EQ(drag.ButtonDown(score, x, position + 100), row.taken ? 1 : 0);
    EXPECT_EQ(drag.MouseMove(x, position + 130), row.taken ? 1 : 0);
    EXPECT_EQ(Get16(part, part_block::kHeadingY), position + (row.taken ? 30 : 0));
    EXPECT_EQ(drag.ButtonUp(), row.taken ? 1 : 0);
    Put16(part, part_block::kHeadingY, static_cast<int16_t>(position));
    CHeaderDrag outside;
    EXPECT_EQ(outside.ButtonDown(score, x, position + 260), 0) << "below the block";
  }
  if (CursorGetPageCount(header, 0) > 1) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 1, 0, 0, 0, false));
    CHeaderDrag drag;
    EXPECT_EQ(drag.ButtonDown(score, x, position + 100), 0) << "not on page 2";
  }
}

TEST_F(ViewMouseTest, TheLyricBandStaysBetweenOneAndTheFreeSpaceBelowTheStaff) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  SetKeyStateSource(LeftButtonHeld);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kEditShape);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  uint8_t* stream = CursorStream(header, 0);
  ASSERT_NE(stream, nullptr);
  // Give the first chord column a lyric.
  bool marked = false;
  for (int at = 0; at < StreamRecordsEnd(stream) && !marked;) {
    uint8_t* rec = StreamRecordAt(stream, at);
    if (rec[record::kLength] == 0) break;
    if (TagIs(rec, "vrte")) {
      Put16(rec, column::kLyric, 1);
      marked = true;
    }
    at += rec[record::kLength];
  }
  ASSERT_TRUE(marked);
  const RECT staff = StaffRect(score, 0, 0);
  const int offset = GetLyricOffset(*score, 0);
  CLyricLineDrag drag;
  CLyricLineDrag missed;
  EXPECT_EQ(missed.ButtonDown(score, staff.left + 100, staff.top - 50), 0);
  const int y = staff.top + offset + 5;
  ASSERT_EQ(drag.ButtonDown(score, staff.left + 100, y), 1);
  EXPECT_EQ(Get16(stream, stream::kKeptValue), offset);
  EXPECT_EQ(drag.MouseMove(staff.left + 100, y - 5000), 1);
  EXPECT_EQ(Get16(stream, stream::kKeptValue), 1);
  RECT own{}, spacing{};
  ASSERT_TRUE(GetStaffSpacing(*score, 0, &own, &spacing));
  EXPECT_EQ(drag.MouseMove(staff.left + 100, y + 5000), 1);
  EXPECT_EQ(Get16(stream, stream::kKeptValue), spacing.bottom - own.top);
  EXPECT_EQ(drag.ButtonUp(), 1);
  EXPECT_EQ(drag.ButtonUp(), 0);
}

}  // namespace

// The pointer over the score pane takes the palette's cursor of the present mode.
TEST_F(ViewMouseTest, ThePointerOverTheScorePaneShowsThePalettesCursor) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  for (uint32_t mode : {palette::kHand, palette::kZoom}) {
    thePaletteManager.SetFlags(palette::editModeMask, mode);
    thePaletteManager.RefreshCursor(0);
    view->Viewport()->unsetCursor();
    Send(view, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(view->Viewport()->testAttribute(Qt::WA_SetCursor)) << mode;
    EXPECT_EQ(view->Viewport()->cursor().shape(), thePaletteManager.GetCursor().shape()) << mode;
  }
}
