// The score view's mouse driven by mouse events on an offscreen view: the routing of a press by
// mode, tool, keys and buttons, the note drag with its undo step, band selection, the active staff
// following the pointer and the band's auto-scroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QMouseEvent>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/palette_engine_link.h"
#include "score/document/palette_manager.h"
#include "score/document/score_text_editor.h"
#include "score/document/text_style_dialog.h"
#include "score/engine/music_font.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_append.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/drag_records.h"
#include "score/engine/edited_text.h"
#include "score/engine/engine_services.h"
#include "score/engine/object_properties.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_editing.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score/model/undo_kinds.h"
#include "score_doc_fixture.h"

namespace {

// Opens score views offscreen, sends them mouse events or calls their drag and selection objects
// directly, and checks the records, undo entries, palette state and repainted areas that result.
// Page points are turned into window pixels by ClientOf, and Send, Click and Drag deliver them to
// the viewport with the buttons a real mouse would report. The palette manager, the key and
// modifier sources and the view settings are shared by the whole process, so the fixture or the
// test puts them back. Row 0 of the score header is a shared cursor too: many helpers move it, so
// tests seek the wanted staff again before reading records.
bool LeftButtonHeld(HeldKey key) { return key == HeldKey::kLeftButton; }
// Read only while g_keyHeld is true, so the initial value has no effect on its own.
HeldKey g_heldKey = HeldKey::kTab;
bool g_keyHeld = false;
// Reports at most one held key and both mouse buttons as up, so pointer moves made under it count
// as plain hovering and not as part of a drag.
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
    // Paired with the call that passes false in TearDown, so the tool handlers are installed only
    // while one of these tests runs.
    InstallPaletteToolHandlers(true);
    g_modifiers = Qt::NoModifier;
    g_keyHeld = false;
    previousModifiers_ = SetModifierSource(InjectedModifiers);
  }
  void TearDown() override {
    SetModifierSource(previousModifiers_);
    // Done for every test, because some install LeftButtonHeld or InjectedKeys and leave them in
    // place. The buttons noted from mouse events are cleared as well, so a press in one test is
    // not still held in the next.
    SetKeyStateSource(nullptr);
    NoteMouseButtons(Qt::NoButton);
    InstallPaletteToolHandlers(false);
    thePaletteManager.Reset();
    docTemplate.CloseAllDocuments();
    // Delivers pending deleteLater deletions now, while the base fixture is still set up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  CEMFView* OpenView() { return OpenFixtureView(docTemplate); }
  // A view on a score of two pages of three systems each.
  CEMFView* OpenTwoPages() {
    const QString path = dir.file("Pages.enf");
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The score object lives in its own block, so it is gone before its store is destroyed
      // below. The test then opens the written file through the template and gets a document with
      // a store of its own.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 3, 2) && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    auto* doc = ok ? qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(path)) : nullptr;
    auto* view = doc && !doc->Views().empty() ? qobject_cast<CEMFView*>(doc->Views().front()) : nullptr;
    if (!view) return nullptr;
    // A fixed window size gives each run the same layout and scroll ranges; processEvents lets the
    // resize arrive before the test looks at the view. Any failed step on the way here yields
    // null, which callers assert on.
    view->GetParentFrame()->resize(900, 700);
    QApplication::processEvents();
    return view;
  }
  // A page point of the view's page in window pixels.
  static QPoint ClientOf(CEMFView* view, POINT page) {
    // Scales the page point first and then subtracts the page origin, which is in pixels. At a
    // scale of 2:1 with the origin at (30, 40), page point (100, 50) becomes (200, 100) and then
    // window pixel (170, 60).
    const POINT at = view->Scale().ScalePoint(page.x, page.y);
    return QPoint(at.x, at.y) - view->GetPageOrigin();
  }
  // `held` is the button state after the event, as Qt defines it: a press lists its own button
  // there, while a release no longer does. `button` is the one that changed, or NoButton for a
  // move.
  static void Send(CEMFView* view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), QPointF(view->Viewport()->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(view->Viewport(), &event);
  }
  static void Click(CEMFView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The move comes first so that the view has followed the pointer to this place, including the
    // choice of active staff, before the button goes down.
    Send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
    Send(view, QEvent::MouseButtonPress, at, button, button, mods);
    Send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
    QApplication::processEvents();
  }
  static void Drag(CEMFView* view, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    Send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, from, button, button);
    // The stop at half way makes the drag pass through an intermediate state, so a test also
    // covers a second move that starts from an already dragged position.
    Send(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    Send(view, QEvent::MouseMove, to, Qt::NoButton, button);
    Send(view, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    QApplication::processEvents();
  }
  static RECT StaffRect(CEMFScore* score, int system, int staff) {
    RECT r{};
    // The numbers after the row are part, page, system and staff, so this looks on page 0 of part
    // 0. Row 0 stays on the staff it found, which callers use: asking for staff 1 and then staff 0
    // leaves the row on staff 0. If the seek fails the rectangle is empty.
    if (CursorSeekStaff(score->GetHeader(), 0, 0, 0, system, staff, 0, false)) score->GetStaffRect(0, &r);
    return r;
  }
  // Counts on whichever staff row 0 stands on, or gives 0 when the row has no stream. View actions
  // may move the row, so callers seek the staff before counting.
  static int CountSelected(ScoreHeader* header) {
    int n = 0;
    uint8_t* stream = CursorStream(header, 0);
    for (int at = 0; stream && at < StreamRecordsEnd(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      // The length is also the step to the next record; a record of length 0 would keep the loop
      // on the same spot for ever.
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
    // Scans columns from left to right, 6 units apart, and in each column from 30 above the staff
    // to 30 below it in steps of 3, so the first hit belongs to the leftmost note.
    for (int x = staff.left; x < staff.right; x += 6) {
      for (int y = staff.top - 30; y < staff.bottom + 30; y += 3) {
        if (StaffFindNoteAtPoint(header, ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}) < 0) continue;
        // A successful search leaves the note's offset in the row's slot, so it is read from
        // there. An offset of 0 or less counts as no note, and the scan goes on.
        const StaffSlot* slot = CursorSlot(header, 0);
        if (!slot || slot->note <= 0) continue;
        // Centred on the note's step.
        CStaffContext ctx;
        // The scanned y is only the first height at which the search answered, near the edge of
        // the head. The height of the note's step replaces it, so that a drag starts from the
        // middle; the scanned y is the fallback when the staff context cannot be set up.
        const uint8_t* note = StreamRecordAt(CursorStream(header, 0), slot->note);
        *head = POINT{x, ctx.Setup(*score, 0, nullptr) ? ctx.scoreOriginY + ctx.GetStepY(note[note::kStep], 0) : y};
        return slot->note;
      }
    }
    return -1;
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  // Installed as a member, so the tools reach the palette manager's state for as long as the
  // fixture object lives.
  ScopedService<PaletteStateService> palette_{SetPaletteStateService, &ManagerPaletteState()};
  ModifierSource previousModifiers_ = nullptr;
};

// Calls a static function that needs only mode, tool and button, so no view is opened. The same
// tool gives different flags by mode: 16504 gives 0x0F in Insert mode but 0 in Delete by Group,
// and 16440 gives 0 in Insert mode but 0x09 in Change mode. In Select mode the right button alone
// turns 0x03 into 0x11.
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
  // Passing the mask with a single mode replaces the edit mode and leaves the manager's other
  // flags alone.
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
  // Two starting modes with the same click: from Delete by Group the pick ends in Insert mode,
  // while Change mode is kept.
  for (const Row row : {Row{palette::kDeleteByGroup, palette::kInsert}, Row{palette::kChange, palette::kChange}}) {
    thePaletteManager.SetFlags(palette::editModeMask, row.mode);
    // A tool outside the expected range is chosen first, so finding one from 16400 to 16408
    // afterwards proves that the click picked it from the note.
    ASSERT_EQ(thePaletteManager.SelectTool(16532), 1);
    // The modifier is set in the injected source as well as in the events, and dropped straight
    // after the click so that the next turn starts without it.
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
  // Replaces only the lower four bits with 3 and keeps the upper four. With 0x50 stored, for
  // example, the value becomes 0x53.
  theScoreViewSettings.controllerMode = static_cast<uint8_t>((kept & 0xF0) | 3);
  Click(view, at);
  // Restored before anything is checked, so the second click at the same point runs with the
  // original setting. That it adds exactly one stem shows that the point was a valid place and
  // that only the mode stopped the first click.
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
  // The drag runs 120 pixels across and 80 down, which is the size the remaining band must have.
  // The mode moves on to kSelectKeepArea, so Select is set again before the drag with the left
  // button.
  Drag(view, QPoint(100, 100), QPoint(220, 180), Qt::RightButton);
  EXPECT_FALSE(view->IsTracking());
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kSelectKeepArea);
  // A tracked rectangle can have its corners in either order, depending on the direction of the
  // drag, so it is normalised before it is measured or tested for emptiness.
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
  // The drag's end is worked out from the staff's own geometry: the height of the step two above
  // the note's present one, added to the staff origin in page units.
  const int target = ctx.scoreOriginY + ctx.GetStepY(step + 2, 0);
  // Taken after the zoom is set and before the drag, so the comparison after Undo covers the drag
  // alone.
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
  // Searches at the place where the head was. Finding nothing or a different note both satisfy the
  // check, since either means that the dragged note has left its old step.
  EXPECT_NE(StaffFindNoteAtPoint(score->Header(), ShortPoint{static_cast<int16_t>(head.x), static_cast<int16_t>(head.y)}),
            note) << "no longer at its old step";
  // A single Undo has to bring back every byte; a drag recorded as two steps would leave the first
  // of them in place.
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
  // A rectangle without width or height stands for a click. Ctrl comes from the injected source
  // here, since SelectInRect is called without any mouse event.
  RECT click{head.x, head.y, head.x, head.y};
  view->SelectInRect(view->Row(), &click, 4);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Stored before the small band is applied, since that changes the selection. The order that must
  // hold is: the click gives more than `first`, and the small band gives fewer than that but more
  // than none.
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
  // The second staff is asked for before the first, so that row 0 ends on staff 0, where the test
  // wants to start.
  const RECT second = StaffRect(score, 0, 1);
  const RECT first = StaffRect(score, 0, 0);
  ASSERT_FALSE(IsRectEmpty(second));
  const QPoint overSecond = ClientOf(view, POINT{second.left + 500, (second.top + second.bottom) / 2});
  const QPoint overFirst = ClientOf(view, POINT{first.left + 500, (first.top + first.bottom) / 2});
  Send(view, QEvent::MouseMove, overFirst, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(CursorGetStaffIndex(header, 0), 0);
  // Installed only after the first move has put the view on staff 0. From then on the keys come
  // from g_heldKey and g_keyHeld, which lets the same move be tried with each blocking key and
  // then with none.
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
  // The invalidated rectangle has to span both staves: the old one loses its active look and the
  // new one gains it, so repainting only the second would leave the first drawn wrongly.
  EXPECT_TRUE(repaint.contains(overFirst) && repaint.contains(overSecond));
}

TEST_F(ViewMouseTest, ABandHeldBelowTheWindowScrollsDownAndStopsAtTheEnd) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  view->SetZoom(9, nullptr, nullptr);
  DispatchCommand(*view, kCmdScrollingVertical);
  QApplication::processEvents();
  ASSERT_EQ(view->DisplayMode(), 1);
  // Scrolling needs room to move; with a limit of 0 the band would stop at once and the test would
  // show nothing.
  ASSERT_GT(view->Axis(1).limit, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  const QSize client = view->ClientSize();
  Send(view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  // 40 pixels below the client area, still with the left button held, which is what starts the
  // auto-scroll.
  const QPoint below(200, client.height() + 40);
  Send(view, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(view->AutoScrollRunning());
  int last = view->Axis(1).position;
  EXPECT_GT(last, 0);
  // The timer is fired by hand instead of waiting for it. The limit of 2000 ends the test with a
  // failure if the scroll never stops, and the position may stay equal between ticks but must not
  // go back.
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
  // Static because the menu runner is a plain function pointer: the lambda cannot capture a local
  // variable, but it can use a static one. It is cleared first since it keeps its content between
  // runs.
  static QStringList shown;
  shown.clear();
  auto* previous = CEMFView::theMenuRunner;
  // Takes the place of showing the menu, which would wait for a user. It lists the texts of the
  // top entries and then the command ids of the first entry's submenu, which gives "System",
  // "Staff" and the three ids under System.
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


// The right button with the Text or Lyric tool in Insert or Change mode: a press where no text is
// edited acts as a left press (with the Text tool in Insert mode it starts a new text), then the
// text style dialog opens on the edited text; OK gives it the chosen style. With another tool or
// mode the press is a left press and no dialog opens.
TEST_F(ViewMouseTest, TheRightButtonWithTheTextToolOpensTheTextStyleDialog) {
  struct Dialog {
    bool ok = true;
    int calls = 0, shownStyle = -1;
    // Runs in place of the dialog. It notes the style the dialog opened with, then either returns
    // false for Cancel without touching it or chooses style 3 and returns true for OK. It captures
    // `this`, so the enclosing object has to stay where it was created.
    DialogAnswerer<CTextStyleDlg> answerer{[this](CTextStyleDlg& d) {
      ++calls;
      shownStyle = d.m_nCurrent;
      if (!ok) return false;
      d.m_nCurrent = 3;
      return true;
    }};
  } dialog;
  ScopedService<TextEditorView> editorView(SetTextEditorView, &ScoreTextEditorView());
  // `calls` and `style` go together: no dialog and -1 mean that no text was left under edit.
  // Cancelling still leaves the new text open, with the style 0 it began with.
  const struct {
    uint32_t mode;
    int tool;
    bool ok;
    int calls, style;  // style of the text under edit, -1 for none
  } cases[] = {
      {palette::kInsert, 16529, true, 1, 3},   // a new text, restyled
      {palette::kInsert, 16529, false, 1, 0},  // Cancel keeps style 0
      {palette::kInsert, 16403, true, 0, -1},  // the note tool: a left press
      {palette::kDeleteByGroup, 16529, true, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " " << c.tool << " " << c.ok);
    // Every case opens its own view and closes it at the end, so a text started by one case is not
    // found by the click of the next, which uses the same point.
    CEMFView* view = OpenView();
    ASSERT_NE(view, nullptr);
    CEMFScore* score = view->GetScore();
    const RECT staff = StaffRect(score, 0, 0);
    dialog.calls = 0;
    dialog.shownStyle = -1;
    dialog.ok = c.ok;
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(palette::editModeMask, c.mode);
    ASSERT_EQ(thePaletteManager.SelectTool(c.tool), 1);
    Click(view, ClientOf(view, POINT{staff.left + 300, staff.top - 110}), Qt::RightButton);
    EXPECT_EQ(dialog.calls, c.calls);
    EXPECT_EQ(score->textEditor.IsOpen(), c.style >= 0);
    if (c.style >= 0 && score->textEditor.IsOpen()) {
      EXPECT_EQ(dialog.shownStyle, 0) << "the new text's own style";
      EXPECT_EQ(CTextCursor(score, 0, score->textEditor.textOffset).GetStyleIndex(false), c.style);
    }
    // The edit is ended before its document is closed, since the editor works on that document's
    // score.
    score->FinishTextEdit();
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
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
  // Only the title is filled and the composer is emptied, so the heading option in each row
  // decides whether anything is shown that can be grabbed.
  std::snprintf(header->title, sizeof header->title, "Title");
  header->composer[0] = 0;
  const int position = Get16(part, part_block::kHeadingY);
  const int x = Get16(format, page_format::kLeftMargin) + 100;
  struct Row {
    uint8_t options;
    bool taken;
  };
  // With option 0 the press is refused and the moves that follow do nothing; with option 1 the
  // press is taken. The pointer goes from 100 to 130 below the block's top, so the stored position
  // grows by exactly 30.
  for (const Row row : {Row{0, false}, Row{1, true}}) {
    part[part_block::kHeadingOptions] = row.options;
    CHeaderDrag drag;
    EXPECT_EQ(drag.ButtonDown(score, x, position + 100), row.taken ? 1 : 0);
    EXPECT_EQ(drag.MouseMove(x, position + 130), row.taken ? 1 : 0);
    EXPECT_EQ(Get16(part, part_block::kHeadingY), position + (row.taken ? 30 : 0));
    EXPECT_EQ(drag.ButtonUp(), row.taken ? 1 : 0);
    // Puts the position back so that the second row and the press below the block measure from the
    // same place. That press is made at 260, outside the block, while 100 lies inside it.
    Put16(part, part_block::kHeadingY, static_cast<int16_t>(position));
    CHeaderDrag outside;
    EXPECT_EQ(outside.ButtonDown(score, x, position + 260), 0) << "below the block";
  }
  // Tested only when the fixture has a second page; row 0 is moved there first, since the drag
  // looks at the page the row stands on.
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
  // Stops at the first "vrte" record, either through `marked` or, in a stream without one, at the
  // end of the records. The assertion after the loop catches the second case.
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
  // A press 50 above the staff is far from the lyric line and must be refused, which shows that
  // the accepted press below is not taken just anywhere.
  EXPECT_EQ(missed.ButtonDown(score, staff.left + 100, staff.top - 50), 0);
  const int y = staff.top + offset + 5;
  ASSERT_EQ(drag.ButtonDown(score, staff.left + 100, y), 1);
  // The press stores the present offset in the staff's stream, so a staff that had only a computed
  // offset now holds an explicit one for the drag to change.
  EXPECT_EQ(Get16(stream, stream::kKeptValue), offset);
  // Moves of 5000 either way go far beyond what is allowed, so the stored values show the two
  // limits themselves: 1 at the top, and at the bottom the distance from the staff's own top to
  // the end of its free space.
  EXPECT_EQ(drag.MouseMove(staff.left + 100, y - 5000), 1);
  EXPECT_EQ(Get16(stream, stream::kKeptValue), 1);
  RECT own{}, spacing{};
  ASSERT_TRUE(GetStaffSpacing(*score, 0, &own, &spacing));
  EXPECT_EQ(drag.MouseMove(staff.left + 100, y + 5000), 1);
  EXPECT_EQ(Get16(stream, stream::kKeptValue), spacing.bottom - own.top);
  EXPECT_EQ(drag.ButtonUp(), 1);
  // The first release ended the drag, so a second one finds nothing to finish and returns 0.
  EXPECT_EQ(drag.ButtonUp(), 0);
}

// Selects staff `staff` of system 0 (its stream mark) with its rests and the stems of its tied
// notes; the offsets of the rests.
std::vector<int> SelectRestsAndTiedNotes(ScoreHeader* header, int staff) {
  std::vector<int> rests;
  if (!CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false)) return rests;
  uint8_t* stream = CursorStream(header, 0);
  // Marks the staff itself as selected, in addition to the single records below.
  stream[stream::kFlags] |= 0x80;
  uint8_t* lastStem = nullptr;
  for (int at = 0; at < StreamRecordsEnd(stream);) {
    uint8_t* rec = StreamRecordAt(stream, at);
    if (rec[record::kLength] == 0) break;
    if (TagIs(rec, "stem")) {
      lastStem = rec;
      // A stem without notes is a rest. Its offset is kept for the caller; setting flag bits does
      // not change any record's length, so the offsets stay valid.
      if (StemNoteCount(rec) == 0) {
        rec[record::kFlags] |= record::kSelected;
        rests.push_back(at);
      }
    } else if ((TagIs(rec, "tieb") || TagIs(rec, "tie-")) && lastStem) {
      // A tie record comes after the stem it belongs to, so the last stem passed is the one to
      // select. Both ends of a tie, "tieb" and "tie-", are handled, which selects both tied notes.
      lastStem[record::kFlags] |= record::kSelected;
    }
    at += rec[record::kLength];
  }
  return rests;
}

int RecordTop(ScoreHeader* header, int staff, int offset) {
  // Moves row 0 to the staff that is asked for and leaves it there, so callers seek their own
  // staff again afterwards. INT_MIN marks a failed seek and cannot be mistaken for a real
  // position.
  if (!CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false)) return INT_MIN;
  return record::Extent(StreamRecordAt(CursorStream(header, 0), offset))->top;
}

// The centre of a record of row 0's staff on the page.
POINT RecordCentre(CEMFScore* score, int offset) {
  // Record extents are relative to the staff, so the staff origin is added to get a page point
  // that a drag can be pressed at.
  const POINT origin = score->GetStaffOrigin(0);
  const ShortRect* e = record::Extent(StreamRecordAt(CursorStream(score->GetHeader(), 0), offset));
  return POINT{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2};
}

// A group drag over two staves of different sizes: the rests of each staff move by its share of
// the pointer's way, the notes by whole steps, and a tie whose two notes moved is joined again.
TEST_F(ViewMouseTest, AGroupDragMovesEachStaffByItsShareAndKeepsTheTie) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ScoreHeader* header = score->GetHeader();
  // The bass staff at 60 units, three quarters of the treble staff's 80.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  ShortRect* bass = CursorGetStaffRect(header, 0);
  bass->Assign(bass->left, bass->top, bass->right, bass->top + 60);
  // The bass staff is marked first and the treble second, so that the row ends on the treble
  // staff. The counts asserted next, one treble rest and two bass rests, are what the later loops
  // rely on.
  const std::vector<int> bassRests = SelectRestsAndTiedNotes(header, 1);
  const std::vector<int> trebleRests = SelectRestsAndTiedNotes(header, 0);
  ASSERT_EQ(trebleRests.size(), 1u);
  ASSERT_EQ(bassRests.size(), 2u);
  const int trebleTop = RecordTop(header, 0, trebleRests[0]);
  std::vector<int> bassTops;
  for (const int rest : bassRests) bassTops.push_back(RecordTop(header, 1, rest));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Undo numbers the part's measures again: the bytes compared start from numbered measures.
  PartRenumberMeasures(header, 0);
  const POINT press = RecordCentre(score, trebleRests[0]);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());

  SetKeyStateSource(LeftButtonHeld);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kChange | palette::kSelectionMode);
  CSymbolDrag drag;
  ASSERT_EQ(drag.ButtonDown(score, press.x, press.y), 1);
  ASSERT_TRUE(drag.IsGroup());
  ASSERT_EQ(drag.Ties().size(), 1u);
  EXPECT_TRUE(drag.Ties()[0].endDragged);
  // The press is on the treble rest, so that staff moves by the full 20. The bass staff is 60 high
  // against 80, so its rests move by 20 * 60 / 80 = 15.
  EXPECT_EQ(drag.MouseMove(press.x, press.y - 20), 1);  // two steps up on the treble staff
  EXPECT_EQ(RecordTop(header, 0, trebleRests[0]), trebleTop - 20);
  for (size_t i = 0; i < bassRests.size(); ++i) EXPECT_EQ(RecordTop(header, 1, bassRests[i]), bassTops[i] - 15);
  // RecordTop has left the row on the bass staff; it goes back to the staff that was pressed
  // before the release is handled.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(drag.ButtonUp(), 0);

  // The tied notes stand two steps higher and are tied to each other again.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  std::vector<int> tiedSteps, starts, ends;
  int lastStep = -1;
  uint8_t* stream = CursorStream(header, 0);
  for (int at = 0; at < StreamRecordsEnd(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    if (rec[record::kLength] == 0) break;
    // Remembers the step of the latest note, so a tie record that follows can be matched with the
    // note it is attached to.
    if (TagIs(rec, "not~")) lastStep = rec[note::kStep];
    // The comma joins two appends under one condition: the value stored in the tie and the step of
    // its note. One start and one end with equal values mean that the two belong to the same tie.
    if (TagIs(rec, "tieb")) starts.push_back(GetU16(rec, 16)), tiedSteps.push_back(lastStep);
    if (TagIs(rec, "tie-")) ends.push_back(GetU16(rec, 16)), tiedSteps.push_back(lastStep);
    at += rec[record::kLength];
  }
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(starts[0], ends[0]);
  EXPECT_EQ(tiedSteps, (std::vector<int>{134, 134}));
  EXPECT_GT(UndoEntryCount(doc->GetStore()), entries) << "an undo step";
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  // Undo clears the selection; with the same marks again the bytes are those from before.
  SelectRestsAndTiedNotes(header, 1);
  SelectRestsAndTiedNotes(header, 0);
  EXPECT_EQ(Bytes(doc), before);
}

// A staff takes at most 127 rests into a group drag; the 128th stays where it is.
TEST_F(ViewMouseTest, TheHundredAndTwentyEighthRestOfAStaffStaysWhereItIs) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  const std::vector<int> rests = SelectRestsAndTiedNotes(header, 0);
  ASSERT_EQ(rests.size(), 1u);
  const uint8_t* rest = StreamRecordAt(CursorStream(header, 0), rests[0]);
  const int length = rest[record::kLength];
  // Copied out of the stream because inserting records may shift or move it, after which `rest` no
  // longer points at the original.
  const std::vector<uint8_t> copy(rest, rest + length);
  // One rest is there already, so 127 copies make 128. Each copy goes in directly behind the
  // original and pushes the earlier ones on; as all are identical, their order does not matter.
  for (int i = 0; i < 127; ++i) {
    CursorRewindStaff(header, 0);
    ASSERT_EQ(CursorSeekRecord(header, 0, rests[0] + length), rests[0] + length);
    uint8_t* fresh = CursorInsertRecord(header, 0, length, kKindStem);
    ASSERT_NE(fresh, nullptr);
    std::memcpy(fresh, copy.data(), copy.size());
  }
  // The copies follow the original without a gap, so the 128th rest starts 127 lengths after the
  // first, and the 127th one length before that.
  const int last = rests[0] + 127 * length;
  const int top = RecordTop(header, 0, rests[0]);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const POINT press = RecordCentre(score, rests[0]);
  SetKeyStateSource(LeftButtonHeld);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kChange | palette::kSelectionMode);
  CSymbolDrag drag;
  ASSERT_EQ(drag.ButtonDown(score, press.x, press.y), 1);
  ASSERT_EQ(drag.Staves().size(), 1u);
  EXPECT_EQ(drag.Staves()[0].rests.size(), 127u);
  EXPECT_EQ(drag.MouseMove(press.x, press.y + 30), 1);
  EXPECT_EQ(RecordTop(header, 0, rests[0]), top + 30);
  EXPECT_EQ(RecordTop(header, 0, last - length), top + 30);
  EXPECT_EQ(RecordTop(header, 0, last), top) << "the 128th rest";
  // RecordTop has just moved row 0, so it is set on the staff again before the drag ends.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  drag.ButtonUp();
}

// Counts the document's update hints.
class HintCounter : public View {
 public:
  // Keeps the hints in the order they arrive, so the test can compare both their number and their
  // kind. The sender and the extra pointer are ignored.
  void OnUpdate(View*, intptr_t hint, void*) override { hints.push_back(static_cast<int>(hint)); }
  std::vector<int> hints;
};

// A tool the engine refuses leaves the document unmodified and repaints nothing; eighth notes
// entered one after another take Right Beam and Left Beam in turn.
TEST_F(ViewMouseTest, ARefusedToolChangesNothingAndEighthsAlternateTheirBeamSide) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ScoreHeader* header = score->GetHeader();
  HintCounter counter;
  // The counter is a local object that the document keeps a pointer to; it is taken off again at
  // the end of the test, before it goes out of scope.
  doc->AddView(&counter);
  const RECT staff = StaffRect(score, 0, 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  // An accidental where no note stands.
  ASSERT_EQ(thePaletteManager.SelectTool(16416), 1);
  const QByteArray before = Bytes(doc);
  // The rectangle has no size, so it is a click. The return value 0 is the engine's refusal, and
  // the checks after it confirm that neither the document, its views nor its bytes noticed the
  // attempt.
  EXPECT_EQ(view->ApplyToolAt(RECT{staff.left + 1560, staff.top + 40, staff.left + 1560, staff.top + 40}, 0, 0), 0);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(counter.hints.empty()) << "nothing repainted";
  EXPECT_EQ(Bytes(doc), before);

  ASSERT_EQ(thePaletteManager.SelectTool(16404), 1);
  // Chosen on top of the note tool 16404, not in its place; the assertion confirms that this side
  // is active before the first note is entered.
  ASSERT_EQ(thePaletteManager.SelectTool(16410), 1);
  ASSERT_TRUE(thePaletteManager.IsToolActive(16410));
  std::vector<int> sides;
  for (const int x : {1880, 1930, 1980, 2030}) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(view->ApplyToolAt(RECT{staff.left + x, staff.top + 40, staff.left + x, staff.top + 40}, 0, 0), 1) << x;
    // Read after each note, so it shows the side the next one will use. Starting from 16410, the
    // first note switches to 16412, the second back to 16410, and so on. A 0 would mean that
    // neither side is active.
    sides.push_back(thePaletteManager.IsToolActive(16410) ? 16410 : thePaletteManager.IsToolActive(16412) ? 16412 : 0);
  }
  EXPECT_EQ(sides, (std::vector<int>{16412, 16410, 16412, 16410}));
  EXPECT_TRUE(doc->IsModified());
  // Four notes give four repaint hints, one each; the refused accidental added none.
  EXPECT_EQ(counter.hints, (std::vector<int>(4, static_cast<int>(view_hint::kRepaint))));
  doc->RemoveView(&counter);
}

// What the user sees of a staff: each record's kind, the stems' places and the notes' steps and
// accidentals, and the lyrics; the accidentals of `except` left out.
struct StaffLook {
  // One entry per record in stream order, so an inserted, removed or reordered record makes two
  // looks differ as surely as a changed value does.
  std::vector<std::string> items;
  bool operator==(const StaffLook&) const = default;
};
StaffLook LookOf(CEMFScore* score, int except = -1) {
  StaffLook look;
  // Header() also makes the score's store the current one, which the record functions below depend
  // on.
  ScoreHeader* header = score->Header();
  uint8_t* stream = CursorStream(header, 0);
  for (int at = 0; stream && at < StreamRecordsEnd(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    if (rec[record::kLength] == 0) break;
    // The first four bytes of a record are its tag, which is not terminated by a zero, hence the
    // explicit length.
    std::string item(reinterpret_cast<const char*>(rec), 4);
    if (TagIs(rec, "stem")) item += " x " + std::to_string(RecordGetX(rec));
    if (TagIs(rec, "not~")) {
      item += " step " + std::to_string(rec[note::kStep]);
      // `except` is a record offset. That note still contributes its step, so a wrong move of it
      // is noticed, while its accidental may differ. The default of -1 matches no record.
      if (at != except) item += " accidental " + std::to_string(rec[note::kAccidental]);
    }
    if (TagIs(rec, "vrte")) {
      int style = 0;
      const char* lyric = StreamTextAt(stream, Get16(rec, column::kLyric), &style);
      if (lyric) item += " lyric " + std::string(lyric);
    }
    look.items.push_back(item);
    at += rec[record::kLength];
  }
  return look;
}

// The accidental tools, chosen from the palette, put their accidental on the note whose head is
// clicked, or that stands just right of the click (where the accidental goes), in Insert and
// Change mode; Delete by Group takes it off. Nothing else of the staff changes, for every note of
// the fixture's first staff (heads left and right of their stems).
TEST_F(ViewMouseTest, AnAccidentalGoesOnTheClickedHead) {
  // The program's head metrics, as the running program has them.
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  ScopedStoreService editing(SetStoreChordEditing, view->GetDoc()->GetStore(), &EngineChordEditing());
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ScoreHeader* header = score->Header();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // The notes of single-note stems, with their heads' centres as drawn.
  struct Head {
    int note;
    POINT at;
  };
  std::vector<Head> heads;
  {
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(*score, 0, nullptr));
    uint8_t* stream = CursorStream(header, 0);
    const uint8_t* stem = nullptr;
    for (int at = 0; at < StreamRecordsEnd(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (rec[record::kLength] == 0) break;
      // The upper four bits of the stem's flags hold its note count. Any count but 1 sets `stem`
      // to null, which makes the loop skip the notes that follow until the next single-note stem.
      if (TagIs(rec, "stem")) stem = (rec[stem::kFlags] >> 4) == 1 ? rec : nullptr;
      if (TagIs(rec, "not~") && stem) {
        const POINT p = CalcNoteHeadPoint(rec, stem, ctx);
        // The head point is relative to the score origin of the staff; adding the origin gives the
        // page point that ClientOf expects.
        heads.push_back(Head{at, POINT{p.x + ctx.scoreOriginX, p.y + ctx.scoreOriginY}});
      }
      at += rec[record::kLength];
    }
  }
  ASSERT_GE(heads.size(), 8u);
  const int headWidth = 26;  // the black head at the fixture's staff height
  const struct {
    const char* name;
    uint32_t mode;
    int tool;
    int dx;  // from the head's centre
    uint8_t accidental;
  } steps[] = {
      {"sharp on the head", palette::kInsert, 16416, 0, 0x80},
      {"flat over it in Change mode", palette::kChange, 16418, 0, 0x20},
      {"taken off in Delete by Group mode", palette::kDeleteByGroup, 16418, 0, 0},
      {"natural just left of the head", palette::kInsert, 16420, -headWidth * 3 / 4, 0x08},
      {"the same again changes nothing", palette::kInsert, 16420, 0, 0x08},
  };
  for (const Head& head : heads) {
    const StaffLook before = LookOf(score, head.note);
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(step.name) + " at note " + std::to_string(head.note));
      thePaletteManager.SetFlags(palette::editModeMask, step.mode);
      // The tool is selected only when it is not current already. The third and fifth steps go on
      // with the tool of the step before them.
      if (thePaletteManager.GetCurrentTool() != step.tool) {
        ASSERT_EQ(thePaletteManager.SelectTool(step.tool), 1);
      }
      // Cleared for each step so that the modified flag speaks for this click alone. It must be
      // set exactly when the accidental changes, so the last step, which asks for the natural
      // already there, leaves it clear.
      doc->SetModifiedFlag(false);
      const uint8_t had = StreamRecordAt(CursorStream(header, 0), head.note)[note::kAccidental];
      Click(view, ClientOf(view, POINT{head.at.x + step.dx, head.at.y}));
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
      EXPECT_EQ(StreamRecordAt(CursorStream(header, 0), head.note)[note::kAccidental], step.accidental);
      EXPECT_EQ(doc->IsModified(), had != step.accidental);
      EXPECT_EQ(LookOf(score, head.note), before) << "nothing else of the staff changed";
    }
    // Takes the natural of the last step off directly in the record, without an undo step, so the
    // work on one head does not pile up accidentals on the staff for the next.
    StreamRecordAt(CursorStream(header, 0), head.note)[note::kAccidental] = 0;
  }
}

// A click with an accidental tool where no note head is leaves the score as it was, also on a
// chord with lyrics whose column was never laid out.
TEST_F(ViewMouseTest, AnAccidentalClickBesideTheNotesChangesNothing) {
  // The program's head metrics, as the running program has them.
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  ScopedStoreService editing(SetStoreChordEditing, view->GetDoc()->GetStore(), &EngineChordEditing());
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ScoreHeader* header = score->Header();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const RECT staff = StaffRect(score, 0, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16416), 1);
  // All three clicks are compared with this one snapshot, so a change made by an early click would
  // also show in the later ones.
  const QByteArray before = Bytes(doc);
  // On the first stem's line above its head, on the staff between notes, below the staff.
  for (const POINT at : {POINT{staff.left + 252, staff.top - 5}, POINT{staff.left + 300, staff.top + 40},
                         POINT{staff.left + 240, staff.top + 110}}) {
    SCOPED_TRACE(at.x);
    Click(view, ClientOf(view, at));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Bytes(doc), before);
  }
}

// What the window shows, as the screen has it (the offscreen platform keeps the painted pixels).
QImage OnScreen(QWidget* widget) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(widget->window()->winId()).toImage();
}

// A text typed with the Text tool shows whole while it is typed, on its edit box, and the partial
// repaints leave the page as a full repaint draws it (nothing clipped, nothing drawn darker).
TEST_F(ViewMouseTest, TypedTextShowsWholeAndTheRepaintsMatchAFullOne) {
  ScopedService<TextEditorView> editorView(SetTextEditorView, &ScoreTextEditorView());
  const ScoreViewSettings saved = theScoreViewSettings;
  const uint8_t savedZoom = theImageViewSettings.bytes[1];
  theScoreViewSettings.scorePaneBackground = 0xFFFFFF;
  theImageViewSettings.bytes[1] = 8;  // 50 %: the view's font draws wider than the text is measured
  // A destructor puts both settings back, so they are restored even when an assertion leaves the
  // test early.
  struct Restore {
    ScoreViewSettings saved;
    uint8_t zoom;
    ~Restore() { theScoreViewSettings = saved, theImageViewSettings.bytes[1] = zoom; }
  } restore{saved, savedZoom};
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  // The window has to be shown, because the pictures are grabbed from the screen and not rendered
  // from the widget.
  view->window()->show();
  const RECT staff = StaffRect(score, 0, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16529), 1);
  Click(view, ClientOf(view, POINT{staff.left + 300, staff.top - 110}));
  ASSERT_TRUE(score->textEditor.IsOpen());
  for (const char c : std::string("Moderato"))
    if (view->OnChar(static_cast<uint8_t>(c))) OnScreen(view);
  const QImage typed = OnScreen(view);
  // Asks for the whole viewport to be drawn again, with the same text and caret state, as the
  // reference for the picture made of partial repaints.
  view->Viewport()->update();
  const QImage full = OnScreen(view);
  ASSERT_FALSE(full.isNull());
  int differing = 0;
  QRect where;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x)
      if (typed.pixel(x, y) != full.pixel(x, y)) ++differing, where |= QRect(x, y, 1, 1);
  EXPECT_EQ(differing, 0) << "differing pixels in " << where.x() << "," << where.y() << " " << where.width() << "x"
                          << where.height();
  // The edit box stands behind the text.
  int boxPixels = 0;
  // Counts the pixels in the box's grey. More than 50 shows that a real area is filled and not
  // just a few stray pixels of that colour.
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) boxPixels += full.pixel(x, y) == qRgb(0xD0, 0xD0, 0xD0);
  EXPECT_GT(boxPixels, 50);
}

// In the image pane a click moves the zoom window's source point and changes nothing else.
TEST_F(ViewMouseTest, AClickInTheImagePaneOnlyMovesTheZoomWindow) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  CEMFDoc* doc = view->GetDoc();
  ASSERT_TRUE(theZoomWindow.Create(view));
  theZoomWindow.Show();
  theZoomWindow.AddClient(view);
  const int paneIndex = view->PaneIndex(), paneCount = view->PaneCount();
  // As the first of two panes the view acts as the image pane; the next line confirms it. The old
  // index and count are kept so they can be put back at the end.
  view->SetPane(0, 2);
  ASSERT_TRUE(view->IsImagePane());
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16402), 1);
  const RECT staff = StaffRect(score, 0, 0);
  const POINT page{staff.left + 1560, (staff.top + staff.bottom) / 2};
  const QByteArray before = Bytes(doc);
  const int tool = thePaletteManager.GetCurrentTool();
  // The handlers are called directly, so no pointer move comes first and the only effect to look
  // for is that of the press and release.
  view->OnLButtonDown(CEMFView::kMkLeft, ClientOf(view, page));
  view->OnLButtonUp(0, ClientOf(view, page));
  // The page point is rounded to pixels and scaled back on the way, so a difference of up to 2
  // units is accepted.
  EXPECT_NEAR(theZoomWindow.SourcePoint().x, page.x, 2);
  EXPECT_NEAR(theZoomWindow.SourcePoint().y, page.y, 2);
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), tool);
  EXPECT_FALSE(view->IsTracking());
  view->SetPane(paneIndex, paneCount);
  // The view is taken off the zoom window before that window is deleted, so the two are no longer
  // linked when it goes.
  theZoomWindow.RemoveClient(view);
  delete theZoomWindow.Window();
}

// With a note tool in Insert mode the pointer above a staff carries inverted ledger lines; they go
// in another mode.
TEST_F(ViewMouseTest, TheNoteCursorCarriesLedgerLinesOverTheStaffsEdge) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  const RECT staff = StaffRect(score, 0, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16402), 1);
  Send(view, QEvent::MouseMove, ClientOf(view, POINT{staff.left + 500, staff.top + 40}), Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(CursorGetStaffIndex(score->GetHeader(), 0), 0);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*score, 0, &view->Scale()));
  const int spacing = 20;  // the fixture's line spacing
  // Three line spacings above the staff, so the pointer lies beyond the second ledger line, the
  // one whose pixel is examined.
  const POINT above{staff.left + 1300, staff.top - 3 * spacing};
  view->ShowPagePoint(POINT{staff.left + 1000, staff.top - 200});
  QApplication::processEvents();
  const POINT at = view->Scale().ScalePoint(above.x, above.y);
  // The device point on the second ledger line above the staff.
  const QPoint line = QPoint(at.x, ctx.viewOriginY - 2 * ctx.lineSpacing[CStaffContext::kView]) - view->GetPageOrigin();
  ASSERT_TRUE(view->Viewport()->rect().contains(line)) << "the place is shown";
  // The pixel before the pointer arrives. It serves twice: it must differ while the ledger lines
  // are drawn and must be exactly the same once they are gone.
  const QRgb plain = view->Viewport()->grab().toImage().pixel(line);
  Send(view, QEvent::MouseMove, ClientOf(view, above), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(view->CursorLedgerArea().contains(line));
  EXPECT_NE(view->Viewport()->grab().toImage().pixel(line), plain) << "a ledger line is drawn";
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  // Setting the mode alone does not take the lines away in this test; the next move over the same
  // point does.
  Send(view, QEvent::MouseMove, ClientOf(view, above), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(view->CursorLedgerArea().isEmpty());
  EXPECT_EQ(view->Viewport()->grab().toImage().pixel(line), plain);
}

// In vertical mode a band from the middle of page 1 to the middle of page 2 selects whole systems
// on both pages; the view's row stays where it was.
TEST_F(ViewMouseTest, AContinuousBandOverTwoPagesSelectsWholeSystemsOnBoth) {
  CEMFView* view = OpenTwoPages();
  ASSERT_NE(view, nullptr);
  DispatchCommand(*view, kCmdScrollingVertical);
  QApplication::processEvents();
  ASSERT_EQ(view->DisplayMode(), 1);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  ASSERT_EQ(CursorGetPageIndex(header, view->Row()), 0);
  const uint32_t address = score->GetStaffAddress(view->Row());
  const uint8_t* format = CursorGetPageFormat(header, view->Row());
  ASSERT_NE(format, nullptr);
  const int width = GetU16(format, page_format::kWidth), height = GetU16(format, page_format::kHeight);
  // From the middle of each page's second system.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  RECT second{};
  score->GetSystemRect(0, &second);
  const int middle = (second.top + second.bottom) / 2;
  constexpr int kPageGap = 200;
  // In the vertical layout page 2 starts one page height and one gap below page 1. So `middle` on
  // page 1 and height + 200 + middle cover the same spot on both pages, and the band runs from one
  // to the other.
  RECT band{200, middle, width - 200, height + kPageGap + middle};
  EXPECT_EQ(view->SelectInRect(view->Row(), &band, 4), 1);
  EXPECT_FALSE(IsRectEmpty(band));
  EXPECT_EQ(score->GetStaffAddress(view->Row()), address) << "the row stays where it was";
  // Page 1's systems from the second on and page 2's up to the second, each whole.
  for (int page = 0; page < 2; ++page) {
    for (int system = 0; system < 3; ++system) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, page, system, 0, 0, false));
      RECT r{};
      score->GetSystemRect(0, &r);
      const bool selected = CursorRow(header, 0)->systemBlock[system_block::kFlags] & 0x80;
      // Page 1 is met from the band's top edge downwards and page 2 from its start down to the
      // band's bottom edge. A system that is merely touched counts, which is why page 1 compares
      // the system's bottom and page 2 its top.
      const bool met = page == 0 ? r.bottom >= middle : r.top <= middle;
      EXPECT_EQ(selected, met) << "page " << page << " system " << system;
    }
    EXPECT_TRUE(CursorRow(header, 0)->pageBlock[page_block::kFlags] & 0x40) << "page " << page;
  }
}

// A band from the first part's page into the second part's selects in the first part only.
TEST_F(ViewMouseTest, AContinuousBandReachingIntoTheNextPartSelectsNothingThere) {
  const QString path = dir.file("Parts.enf");
  {
    ScoreStore* sourceStore = ScoreStoreCreate();
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // Both scores end with this block, before their stores are destroyed. `ok` gathers every
      // step, so the stores are released even after a failure and the assertion comes only then.
      CEMFScore source(sourceStore);
      source.SetScoreHeader(ScoreStoreInit(sourceStore));
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(source, 3, 1) && BuildDenseScore(score, 3, 1) &&
           CursorSeekStaff(source.GetHeader(), 0, 0, 0, 0, 0, 0, false);
      std::vector<uint32_t> flags(36, 1);
      int16_t map[36];
      // Appends the source score behind the first one, with all of its staves flagged. The result
      // must have two parts before it is written, otherwise the band would have no second part to
      // reach into.
      ok = ok && ScoreAppendScore(store, score.GetHeader(), source.GetHeader(), flags.data(),
                                  CursorGetStaffCount(source.GetHeader(), 0), nullptr, map, false) == 1;
      ok = ok && ScoreGetPartCount(score.GetHeader()) == 2 && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    ScoreStoreDestroy(sourceStore);
    ASSERT_TRUE(ok);
  }
  auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  auto* view = qobject_cast<CEMFView*>(doc->Views().front());
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->resize(900, 700);
  QApplication::processEvents();
  DispatchCommand(*view, kCmdScrollingVertical);
  QApplication::processEvents();
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  ASSERT_EQ(CursorGetPartIndex(header, view->Row()), 0);
  const uint8_t* format = CursorGetPageFormat(header, view->Row());
  ASSERT_NE(format, nullptr);
  const int width = GetU16(format, page_format::kWidth), height = GetU16(format, page_format::kHeight);
  // Ends half a page into the strip after the first page. In this score the strip beyond the gap
  // would belong to the second part, because the first has a single page.
  RECT band{200, 100, width - 200, height + 200 + height / 2};
  EXPECT_EQ(view->SelectInRect(view->Row(), &band, 4), 1);
  auto selectedSystems = [&](int part) {
    int n = 0;
    for (int system = 0; system < 3; ++system) {
      // A system that does not exist cannot be sought and is left out of the count, so the wrong
      // row is not read in its place.
      if (!CursorSeekStaff(header, 0, part, 0, system, 0, 0, false)) continue;
      n += (CursorRow(header, 0)->systemBlock[system_block::kFlags] & 0x80) ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(selectedSystems(0), 3) << "the first part's page, whole";
  EXPECT_EQ(selectedSystems(1), 0) << "nothing in the next part";
}

// The page strips of both continuous modes: each page's offsets one strip (page and gap) after
// the last; a point past the last page stands on the last page and clamps to its end.
TEST_F(ViewMouseTest, StripOffsetsOfBothContinuousModesAndAPointPastTheLastPage) {
  CEMFView* view = OpenTwoPages();
  ASSERT_NE(view, nullptr);
  ScoreHeader* header = view->GetScore()->GetHeader();
  const uint8_t* format = CursorGetPageFormat(header, view->Row());
  ASSERT_NE(format, nullptr);
  const int width = GetU16(format, page_format::kWidth), height = GetU16(format, page_format::kHeight);
  EXPECT_EQ(view->GetStripOffsets(POINT{5, 5000}).x, 0) << "page mode";
  EXPECT_EQ(view->GetStripOffsets(POINT{5, 5000}).y, 0);
  const CScaleRatio& scale = view->Scale();
  const struct {
    unsigned command;
    bool vertical;
  } modes[] = {{kCmdScrollingVertical, true}, {kCmdScrollingHorizontal, false}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.vertical ? "vertical" : "horizontal");
    DispatchCommand(*view, m.command);
    QApplication::processEvents();
    // Worked out after the command has switched the mode, from the scale that `scale` refers to in
    // the view: one page along the scrolling direction plus the gap of 200, in pixels.
    const int strip = scale.Scale((m.vertical ? height : width) + 200);
    // Puts a distance on the axis that scrolls and a fixed 5 on the other, so the same checks
    // serve both modes.
    auto along = [&](int v) { return m.vertical ? POINT{5, v} : POINT{v, 5}; };
    const POINT first = view->GetStripOffsets(along(5));
    // GetStripOffsets also moves the view's row to the page under the point, which is why the page
    // index is read after each call.
    EXPECT_EQ(CursorGetPageIndex(header, view->Row()), 0);
    EXPECT_EQ(m.vertical ? first.y : first.x, scale.Scale(100)) << "half the gap before the first page";
    const POINT second = view->GetStripOffsets(along(strip + 5));
    EXPECT_EQ(CursorGetPageIndex(header, view->Row()), 1);
    EXPECT_EQ(m.vertical ? second.y - first.y : second.x - first.x, strip);
    EXPECT_EQ(m.vertical ? second.x : second.y, m.vertical ? first.x : first.y) << "the same across";
    // Ten strips along a score of two pages is far past the end; the offsets must equal those of
    // the second page and not be counted on.
    const POINT past = view->GetStripOffsets(along(10 * strip));
    EXPECT_EQ(CursorGetPageIndex(header, view->Row()), 1) << "on the last page";
    EXPECT_EQ(past.x, second.x);
    EXPECT_EQ(past.y, second.y);
    const POINT absolute = along(10 * strip);
    // With the strip offset taken off, the point still lies beyond the page and is held at its
    // last unit: height - 1 in vertical mode, width - 1 in horizontal mode.
    const POINT end = view->ClientToPagePoint(POINT{absolute.x - past.x, absolute.y - past.y}, width, height);
    EXPECT_EQ(m.vertical ? end.y : end.x, (m.vertical ? height : width) - 1) << "at the layout's end";
  }
  const POINT before = view->ClientToPagePoint(POINT{-40, -40}, width, height);
  EXPECT_EQ(before.x, 0);
  EXPECT_EQ(before.y, 0);
}

// Moving over a note sets the object-under-pointer bit and gives the view the palette's cursor for
// it; moving away clears it.
TEST_F(ViewMouseTest, TheHitBitFollowsThePointerAndRefreshesTheCursor) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16402), 1);
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  POINT head{};
  ASSERT_GE(FirstNote(score, &head), 0);
  const RECT staff = StaffRect(score, 0, 0);
  Send(view, QEvent::MouseMove, ClientOf(view, POINT{staff.left + 1560, staff.top - 150}), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::kObjectUnderPointer, 0u);
  // The cache key identifies the pixmap's content, so a different key over the note shows that
  // another cursor picture is in use without comparing pixels.
  const qint64 plain = thePaletteManager.GetCursor().pixmap().cacheKey();
  Send(view, QEvent::MouseMove, ClientOf(view, head), Qt::NoButton, Qt::NoButton);
  EXPECT_NE(thePaletteManager.GetFlags() & palette::kObjectUnderPointer, 0u);
  EXPECT_NE(thePaletteManager.GetCursor().pixmap().cacheKey(), plain) << "the cursor over an object";
  // Goes back to the same empty point as before the note, so the cleared bit is due to leaving the
  // note.
  Send(view, QEvent::MouseMove, ClientOf(view, POINT{staff.left + 1560, staff.top - 150}), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::kObjectUnderPointer, 0u);
}

// A move that comes while the engine drags but the button is already up ends the drag as a
// release would.
TEST_F(ViewMouseTest, AMoveWithTheButtonUpEndsAnEngineDrag) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
  POINT head{};
  const int note = FirstNote(score, &head);
  ASSERT_GE(note, 0);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kEditShape);
  // Sets up by hand the state of an engine drag under way: an open undo step, a dragged record and
  // a pending tool. IsBusy confirms that the score takes it for one.
  score->BeginUndoStep(kUndoSystem);
  score->draggedRecord = note;
  score->pendingTool = -1;
  ASSERT_TRUE(score->IsBusy());
  // No button is reported as held, so this plain move has to do what the missing release would
  // have done: close the drag and leave the document modified.
  Send(view, QEvent::MouseMove, ClientOf(view, head), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(score->IsBusy());
  EXPECT_TRUE(view->GetDoc()->IsModified());
}

// Dragging a chord symbol moves the other selected chord symbols of the staff with it.
TEST_F(ViewMouseTest, AChordSymbolDragMovesTheOtherSelectedChordSymbols) {
  ScoreStore* store = ScoreStoreCreate();
  {
    // The score ends with this block, before its store is destroyed. No view is needed, since the
    // drag object works on the score directly.
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ASSERT_TRUE(BuildSymbolsScore(score));
    ScoreHeader* header = score.GetHeader();
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    std::vector<int> chords;
    uint8_t* stream = CursorStream(header, 0);
    for (int at = 0; at < StreamRecordsEnd(stream);) {
      uint8_t* rec = StreamRecordAt(stream, at);
      if (rec[record::kLength] == 0) break;
      if (TagIs(rec, "guch")) {
        rec[record::kFlags] |= record::kSelected;
        chords.push_back(at);
      }
      at += rec[record::kLength];
    }
    // At least two symbols are needed, or the test would show only that the pressed one moves.
    ASSERT_GE(chords.size(), 2u);
    std::vector<int> tops;
    for (const int c : chords) tops.push_back(RecordTop(header, 0, c));
    // Reading the tops has used row 0, so it is set on the staff again before the press point is
    // worked out from it.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    const POINT press = RecordCentre(&score, chords[0]);
    SetKeyStateSource(LeftButtonHeld);
    thePaletteManager.SetFlags(palette::editModeMask, palette::kChange | palette::kSelectionMode);
    CChordSymbolDrag drag;
    ASSERT_EQ(drag.ButtonDown(&score, press.x, press.y), 1);
    EXPECT_EQ(drag.MouseMove(press.x, press.y + 25), 1);
    // Each symbol must move by the pointer's full 25 units from its own starting height, so the
    // distances between them are kept.
    for (size_t i = 0; i < chords.size(); ++i) EXPECT_EQ(RecordTop(header, 0, chords[i]), tops[i] + 25) << i;
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(drag.ButtonUp(), 1);
  }
  ScoreStoreDestroy(store);
}

}  // namespace

// The pointer over the score pane takes the palette's cursor of the present mode.
TEST_F(ViewMouseTest, ThePointerOverTheScorePaneShowsThePalettesCursor) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  for (uint32_t mode : {palette::kHand, palette::kZoom}) {
    thePaletteManager.SetFlags(palette::editModeMask, mode);
    thePaletteManager.RefreshCursor(0);
    // Removes the viewport's own cursor, so that the attribute checked below can only have been
    // set by the move.
    view->Viewport()->unsetCursor();
    Send(view, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(view->Viewport()->testAttribute(Qt::WA_SetCursor)) << mode;
    EXPECT_EQ(view->Viewport()->cursor().shape(), thePaletteManager.GetCursor().shape()) << mode;
  }
}
