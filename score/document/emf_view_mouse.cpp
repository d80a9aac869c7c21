// The score view's mouse buttons: the press turned into page and staff points and offered, in a
// fixed order, to the zoom, the eyedropper, the image pane, shape editing, the drags, paste, the
// span pick, the eraser, and finally the rubber band or the tool at the point; the release ends
// what the press began.
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/menu_resource.h"
#include "platform/service_slot.h"
#include "platform/ui/key_state.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/text_style_dialog.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/palette_manager.h"
#include "score/engine/kind_table.h"
#include "score/engine/symbol_eraser.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"

namespace {

// Handles press, release, double click and right button for the score view. OnLButtonDown turns
// the client point into PressPoints and derives toolFlags_ from edit mode and tool; OnMouseMove
// and OnLButtonUp then read those bits to know whether a band runs and what it does. OnRButtonDown
// shows a menu, edits text, or re-enters OnLButtonDown with kMkRight added, so both buttons share
// one path. Work outside the view goes through ScoreMouse(), whose null service logs each call and
// declines. The order of tests in a press matters, because the first taker returns and the later
// ones never see it.
constexpr unsigned kPropertiesMenu = 22502;
constexpr uint32_t kPageSelected = 0x40;

// Only the low four bits count: 0x12 gives 2 and is true, 0x11 gives 1 and is false. While it
// holds, a press goes no further than the zoom and the image pane, and OnMouseMove stops at the
// same test.
bool ControllersOverScore() { return (theScoreViewSettings.controllerMode & 0x0F) >= 2; }

bool HasSymbolKind(int tool) {
  for (const KindTable* table : {static_cast<const KindTable*>(&KindTablePlaying), static_cast<const KindTable*>(&KindTableAccents),
                                 static_cast<const KindTable*>(&KindTableDynamics), static_cast<const KindTable*>(&KindTableRepeats)})
    if (table->FindByValue(tool) >= 0) return true;
  return false;
}

void RunMenuAt(QMenu* menu, QPoint global) { menu->exec(global); }

// The list is a function-local static, built on first use, so a null method can log even if it is
// called while other globals are still being constructed.
std::vector<std::string>& NullCallNames() {
  static std::vector<std::string> names;
  return names;
}
void NullCall(const char* name) { NullCallNames().emplace_back(name); }

ScoreMouseService g_nullMouse;
ServiceSlot<ScoreMouseService> g_mouseSlot{g_nullMouse};

}  // namespace

// ---- The seam's null service ----

bool ScoreMouseService::BeginSelectionDrag(CEMFScore&, POINT, RECT*) { return NullCall("BeginSelectionDrag"), false; }
bool ScoreMouseService::IsSelectionDragActive(CEMFScore&) { return NullCall("IsSelectionDragActive"), false; }
bool ScoreMouseService::MoveSelectionDrag(CEMFScore&, POINT, RECT*) { return NullCall("MoveSelectionDrag"), false; }
bool ScoreMouseService::EndSelectionDrag(CEMFScore&, POINT, RECT*) { return NullCall("EndSelectionDrag"), false; }
bool ScoreMouseService::BeginShapeEdit(CEMFScore&, POINT, RECT*) { return NullCall("BeginShapeEdit"), false; }
bool ScoreMouseService::MoveShapeEdit(CEMFScore&, POINT, RECT*) { return NullCall("MoveShapeEdit"), false; }
// The null answer has to be -1 and not 0: OnLButtonDown repaints the span for any result other
// than 2 and -1.
int ScoreMouseService::PickSpanPoint(CEMFScore&, POINT, POINT, RECT*) { return NullCall("PickSpanPoint"), -1; }
int ScoreMouseService::PasteAtPoint(CEMFDoc&, POINT, bool) { return NullCall("PasteAtPoint"), 0; }
void ScoreMouseService::TextButtonDown(CEMFScore&, POINT, POINT) { NullCall("TextButtonDown"); }
bool ScoreMouseService::TextMouseMove(CEMFScore&, POINT, RECT*) { return NullCall("TextMouseMove"), false; }
bool ScoreMouseService::StartTextEditAtCursor(CEMFScore&, int, POINT) { return NullCall("StartTextEditAtCursor"), false; }
bool ScoreMouseService::PauseScorePlayback(CEMFDoc&) { return NullCall("PauseScorePlayback"), false; }
void ScoreMouseService::SetForcedMidiChannel(int, int) { NullCall("SetForcedMidiChannel"); }
const std::vector<std::string>& ScoreMouseService::NullCalls() { return NullCallNames(); }
void ScoreMouseService::ClearNullCalls() { NullCallNames().clear(); }

ScoreMouseService& ScoreMouse() { return g_mouseSlot.Get(); }
ScoreMouseService* SetScoreMouseService(ScoreMouseService* service) { return g_mouseSlot.Install(service); }

// The menu is run through a pointer that can be replaced, because exec blocks until the menu
// closes.
void (*CEMFView::theMenuRunner)(QMenu* menu, QPoint global) = RunMenuAt;

// Press, movement and release all ask this together with keyFlag_ and Insert mode. The three must
// agree, or a move or release between the two picked points would be handled as an ordinary drag.
int IsSpanTool(int tool) {
  switch (tool) {
    case 16504:
    case 16506:
    case 16505:
    case 16507:
    case 16436:
    case 16440:
    case 16546:
    case 16547: return 1;
    default: return 0;
  }
}

// ---- Points ----

int CEMFView::ComputeToolFlags(uint32_t paletteFlags, int tool, bool rightButton) {
  // The result is a set of bits: 0x1 starts a band at the press, 0x2 selects while dragging, 0x4
  // selects at the release, 0x8 applies the tool to the band at the release, 0x10 leaves the band
  // standing afterwards, and 0x20 sets a span value at the press. Thus 0x03 is a band that selects
  // live, and 0x09 a band that is handed to the tool. Zero means the tool is applied at once, at
  // the pressed point.
  const uint32_t mode = paletteFlags & palette::editModeMask;
  if (mode == palette::kVoiceAssignment) return 0x20;
  if (mode == palette::kDeleteByGroup) return 0;
  if (((mode & palette::kSelect) && rightButton) || (mode & 0x200)) return 0x11;
  if (mode & palette::kSelect) return 0x03;
  // In Insert mode this tool acts at the press. The test must stand before the next one, which
  // gives the same tool a band in the other modes.
  if (tool == mouse_tool::kTrill && (mode & palette::kInsert)) return 0;
  if (tool == mouse_tool::kTrill || tool == 16534 || tool == 16535) return 0x09;
  if ((tool >= 16498 && tool <= 16503) || tool == 16561 || tool == 16436 || tool == 16556 || tool == 16504 ||
      tool == 16505 || HasSymbolKind(tool))
    return 0x0F;
  return 0;
}

// Returns where the page under the point begins on the surface, in device pixels; the page layout,
// mode 0, has no offset. The walk goes on while the point lies at or past a strip's end. With
// strips 0 to 1000 and 1000 to 2000 and a scaled half gap of 10, a point at 1200 falls in the
// second strip and the offset along it is 1010.
POINT CEMFView::GetStripOffsets(POINT absolute) {
  if (displayMode_ == 0) return POINT{0, 0};
  int position = 0, length = 0, cross = 0, across = 0;
  if (!FindStrip(-1, 0, &position, &length, &cross, &across)) return POINT{0, 0};
  const int along = displayMode_ == 1 ? absolute.y : absolute.x;
  int index = 0;
  while (along >= position + length) {
    // NextStrip writes through its arguments, so it is given copies; the current strip's values
    // are replaced only once the step has succeeded.
    int p = position, l = length, c = cross, a = across;
    if (!NextStrip(&p, &l, &c, &a)) {
      // Past the last page: the layout's end, on the last page.
      FindStrip(-1, index, &position, &length, &cross, &across);
      break;
    }
    position = p, length = l, cross = c, across = a;
    ++index;
  }
  const int half = scale_.Scale(pageGap_ / 2);
  return displayMode_ == 1 ? POINT{cross, position + half} : POINT{position + half, cross};
}

// Yields the same point in several systems. `absolute` is the client point plus the scroll origin,
// in device pixels, `offsets` is the page's start in the same pixels, and `page` is the point
// relative to that page, in page units. Without a page format the width and height passed on are
// 0.
CEMFView::PressPoints CEMFView::PointsOf(QPoint client) {
  PressPoints p;
  const QPoint origin = GetPageOrigin();
  p.absolute = POINT{client.x() + origin.x(), client.y() + origin.y()};
  p.offsets = GetStripOffsets(p.absolute);
  ScoreHeader* header = Header();
  const uint8_t* format = header ? CursorGetPageFormat(header, row_) : nullptr;
  const int width = format ? GetU16(format, page_format::kWidth) : 0;
  const int height = format ? GetU16(format, page_format::kHeight) : 0;
  p.page = ClientToPagePoint(POINT{p.absolute.x - p.offsets.x, p.absolute.y - p.offsets.y}, width, height);
  // The engine's hit tests and tools take page coordinates on every staff.
  p.staff = p.page;
  return p;
}

// The rectangle is in unscaled surface units, so callers add the unscaled page offsets first. A
// null rectangle goes out as an empty one.
void CEMFView::RepaintAll(const RECT* rect, int hint) {
  CEMFDoc* doc = GetDoc();
  if (!doc) return;
  ViewUpdateHint request;
  request.Set(rect ? *rect : RECT{}, 1, 0);
  doc->UpdateAllViews(nullptr, hint, &request);
}

// ---- Buttons ----

void CEMFView::OnLButtonDown(unsigned keys, QPoint client) {
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  if (!score || !doc || !Header()) return;
  const uint32_t flags = thePaletteManager.GetFlags();
  const uint32_t mode = flags & palette::editModeMask;
  const int tool = thePaletteManager.GetCurrentTool();
  const bool right = keys & kMkRight;
  const PressPoints p = PointsOf(client);
  // Two forms of the offsets are in use below: p.offsets in device pixels for the tracker and
  // direct invalidation, and `offsets` in unscaled units for RepaintAll and ApplyToolAt. Mixing
  // them shifts the result at any scale other than one to one.
  const POINT offsets = scale_.UnscalePoint(p.offsets.x, p.offsets.y);
  // The absolute point stays right when the view scrolls during the drag. The client point is kept
  // beside it because the hand measures the pointer's travel in the window.
  downPoint_ = lastPoint_ = p.absolute;
  downClientPoint_ = POINT{client.x(), client.y()};

  if (flags & palette::kHand) {
    thePaletteManager.RefreshCursor(0);
    for (View* view : doc->Views())
      if (auto* pane = qobject_cast<CEMFView*>(view); pane && pane->IsImagePane()) pane->InvalidateAll(true);
  }
  ScoreMouse().TextButtonDown(*score, p.page, offsets);

  // The eyedropper.
  if (!score->IsBusy() && (keys & kMkControl) && !(keys & kMkShift) && (toolFlags_ & 9) != 1) {
    if (mode != palette::kChange) thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
    score->PickToolFromObject(0, p.staff.x, p.staff.y, 0);
    // Choosing the tool may switch to Insert; Change mode stays.
    if (mode == palette::kChange) thePaletteManager.SetFlags(palette::editModeMask, palette::kChange);
    return;
  }
  // Set after the eyedropper, so a press that only picks a tool leaves the bits alone. From here
  // they steer the whole gesture, and the release clears them at its end.
  toolFlags_ = ComputeToolFlags(flags, tool, right);

  if (mode & palette::kZoom) {
    const POINT keep = p.absolute;
    // A left press steps the zoom index up by one and a right press down by one, so index 5
    // becomes 6 or 4. The pressed point goes along as the one to keep.
    SetZoom(zoomIndex_ + (right ? -1 : 1), nullptr, &keep);
    return;
  }
  if (IsImagePane()) {
    theZoomWindow.BringClientToFront(this);
    theZoomWindow.Refresh(&p.page, 1, false);
    return;
  }
  if (ControllersOverScore()) return;

  if ((mode & palette::kEditShape) && !(flags & palette::kSelectionMode)) {
    RECT area{};
    const BlockCursor* row0 = CursorRow(Header(), 0);
    // The selection drag is tried only when row 0 stands on a page marked as selected; the &&
    // chain skips the service otherwise. If it declines, shape editing gets the same press.
    bool taken = row0 && row0->pageBlock && (row0->pageBlock[page_block::kFlags] & kPageSelected) &&
                 ScoreMouse().BeginSelectionDrag(*score, p.page, &area);
    if (!taken) taken = ScoreMouse().BeginShapeEdit(*score, p.page, &area);
    if (taken) {
      viewFlags_ |= 0x1;
      // The service reports page units, so the area is scaled before the device offsets are added.
      // At a scale of 2, a left edge of 100 becomes 200, with an offset of 40 it is 240, the
      // margin of 10 makes it 230, and a scroll origin of 30 puts it at 200 in the window.
      area = scale_.ScaleRect(area);
      OffsetRect(&area, p.offsets.x, p.offsets.y);
      InflateRect(&area, 10, 20);
      const QPoint origin = GetPageOrigin();
      InvalidatePage(ToQRect(area).translated(-origin), false);
    }
    return;
  }

  // The || asks the header drag only when the shape drag declined, so one press cannot start both.
  // OnMouseMove carries the drag on and OnLButtonUp ends it.
  if (shapeDrag_.ButtonDown(score, p.staff.x, p.staff.y) || headerDrag_.ButtonDown(score, p.page.x, p.page.y)) return;

  if (mode & (palette::kPaste | palette::kPasteReplace)) {
    const int pasted = ScoreMouse().PasteAtPoint(*doc, p.page, mode & palette::kPasteReplace);
    if (pasted == 1 || pasted == 3 || pasted == 5) {
      doc->SetModifiedFlag(true);
      RepaintAll(nullptr, pasted == 1 ? view_hint::kRepaint : view_hint::kFullUpdate);
    }
    // The saved mode returns even when nothing was pasted, so paste mode lasts for a single press.
    thePaletteManager.RestoreSavedMode();
    thePaletteManager.RefreshCursor(0);
    return;
  }

  if (keyFlag_) {
    if ((mode & palette::kInsert) && IsSpanTool(tool)) {
      RECT span{};
      // The first point gives 1 and only repaints; the second gives 2, and the tool is applied
      // over the whole span before the selection is cleared. Whatever the answer, the press ends
      // here and cannot start a drag.
      const int picked = ScoreMouse().PickSpanPoint(*score, p.page, p.staff, &span);
      if (picked == 2) {
        ApplyToolAt(span, offsets.x, offsets.y);
        RECT cleared{};
        score->ClearSelection(0, &cleared);
      } else if (picked != -1) {
        RepaintAll(&span, view_hint::kRepaint);
      }
      return;
    }
    // The tool or mode changed after the pick was armed, so the flag is dropped and this press
    // goes on as an ordinary one.
    keyFlag_ = 0;
  }

  // `mode` and toolFlags_ were read earlier and do not change with this switch: a right press in
  // Select mode still runs with 0x11, the band that stays.
  if (mode & palette::kSelect)
    thePaletteManager.SetFlags(palette::editModeMask, right ? palette::kSelectKeepArea : palette::kSelect);

  // The || stops at the first drag that takes the press, so at most one of the three is begun. A
  // taken press never reaches the eraser or the band.
  if (symbolDrag_.ButtonDown(score, p.staff.x, p.staff.y) || chordDrag_.ButtonDown(score, p.staff.x, p.staff.y) ||
      textDrag_.ButtonDown(score, p.staff.x, p.staff.y)) {
    ScoreMouse().PauseScorePlayback(*doc);
    return;
  }

  CSymbolEraser eraser(score, 0);
  POINT at = p.staff;
  if (eraser.Run(&at)) {
    ScoreMouse().PauseScorePlayback(*doc);
    RepaintAll(nullptr, view_hint::kRepaint);
    doc->SetModifiedFlag(true);
    return;
  }

  // The rubber band, or the tool at the point.
  RECT band{};
  // True for a band that selects, false for one the tool uses: 0x03 and 0x11 masked with 9 give 1,
  // while 0x09 and 0x0F give 9. The new band starts as an empty rectangle at the press, and one
  // left standing from before is removed.
  if ((toolFlags_ & 9) == 1) {
    band = RECT{p.page.x, p.page.y, p.page.x, p.page.y};
    if (!tracker_.IsEmpty()) {
      tracker_.SetRect(RECT{});
      trackerRect_ = RECT{};
      RepaintAll(nullptr, view_hint::kRepaint);
    }
  }
  // This must be asked before SelectInRect, which may clear the very selection it asks about.
  if (score->IsPartSelected(row_)) InvalidateAll(false);
  // For a tool without a selecting band the rectangle is still all zero; the call is made all the
  // same, because without Ctrl it clears the old selection. It writes the changed area back into
  // `band`.
  if (SelectInRect(row_, &band, 4) && !IsRectEmpty(band)) {
    OffsetRect(&band, offsets.x, offsets.y);
    RepaintAll(&band, view_hint::kRepaint);
  }
  if (toolFlags_ & 0x1) {
    tracker_.Begin(downPoint_.x, downPoint_.y, Viewport(), 0, 0);
    trackerActive_ = true;
    trackerRect_ = tracker_.Rect();
    return;
  }
  if (toolFlags_ & 0x20) {
    // Voices count from 1 and the value from 0, so voice 1 passes 0. The repaint then reaches two
    // staff heights beyond each edge: a staff from 100 to 140 is repainted from 20 to 220.
    if (score->SetSpanValueAt(p.page.x, p.page.y, score->currentVoice - 1)) {
      RECT staff{};
      if (score->GetStaffRect(0, &staff)) {
        const int h = staff.bottom - staff.top;
        InflateRect(&staff, 0, 2 * h);
        OffsetRect(&staff, offsets.x, offsets.y);
        RepaintAll(&staff, view_hint::kRepaint);
      }
      doc->SetModifiedFlag(true);
    }
    return;
  }
  ApplyToolAt(RECT{p.staff.x, p.staff.y, p.staff.x, p.staff.y}, offsets.x, offsets.y);
  if (theZoomWindow.IsVisible()) {
    theZoomWindow.BringClientToFront(this);
    theZoomWindow.Refresh(&p.page, 1, false);
  }
}

void CEMFView::OnLButtonUp(unsigned keys, QPoint client) {
  (void)keys;
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  const uint32_t flags = thePaletteManager.GetFlags();
  const uint32_t mode = flags & palette::editModeMask;
  if (flags & palette::kHand) thePaletteManager.RefreshCursor(0);
  if (IsImagePane() || !score || !doc || !Header()) return;
  const int tool = thePaletteManager.GetCurrentTool();
  const PressPoints p = PointsOf(client);
  const POINT offsets = scale_.UnscalePoint(p.offsets.x, p.offsets.y);
  lastPoint_ = p.absolute;

  // Both calls are made before the test, since || would leave the second drag running whenever the
  // first reports a change. The chord and text drags at the end are joined with | for the same
  // reason.
  const int headerEnded = headerDrag_.ButtonUp();
  const int shapeEnded = shapeDrag_.ButtonUp();
  if (headerEnded || shapeEnded) doc->SetModifiedFlag(true);

  if (((mode & palette::kEditShape) && !(flags & palette::kSelectionMode)) || score->IsBusy()) {
    RECT area{};
    const bool changed = ScoreMouse().IsSelectionDragActive(*score)
                             ? ScoreMouse().EndSelectionDrag(*score, POINT{p.page.x, p.staff.y}, &area)
                             : score->FinishPendingEdit(&area, 0, &scale_) != 0;
    if (changed) {
      OffsetRect(&area, offsets.x, offsets.y);
      doc->SetModifiedFlag(true);
      RepaintAll(&area, view_hint::kRepaint);
    }
    return;
  }
  if (keyFlag_ && (mode & palette::kInsert) && IsSpanTool(tool)) return;

  if (trackerActive_) {
    // The tracker holds absolute device pixels. The page offset comes off first and the scale
    // second: a left edge of 240 with an offset of 40 at a scale of 2 is 100 on the page.
    RECT band = NormalizedRect(tracker_.Rect());
    OffsetRect(&band, -p.offsets.x, -p.offsets.y);
    band = scale_.UnscaleRect(band);
    // In this mode BandDrag selects the stems under the band as it grows. That selection is
    // cleared before the tool is applied.
    if ((mode & palette::kChange) && tool == mouse_tool::kTrill) {
      RECT cleared{};
      score->ClearSelection(0, &cleared);
    }
    if (toolFlags_ & 0x8) ApplyToolAt(band, offsets.x, offsets.y);
    if (toolFlags_ & 0x4) {
      // SelectInRect overwrites its rectangle with the area to repaint, so it works on a copy and
      // `band` stays as drawn.
      RECT area = band;
      SelectInRect(row_, &area, 4);
      if (!IsRectEmpty(area)) {
        OffsetRect(&area, offsets.x, offsets.y);
        RepaintAll(&area, view_hint::kRepaint);
      }
    }
    // Without 0x10 the outline is erased and the tracker emptied before it ends; with 0x10 both
    // stay, and the next selecting press removes them.
    if (!(toolFlags_ & 0x10)) {
      if (toolFlags_ & 0x2) {
        score->PropagateTupletSelection(row_);
        DrawBandNow(RECT{}, true, nullptr);
        InvalidateAll(true);
      } else {
        DrawBandNow(RECT{}, false, nullptr);
      }
      tracker_.SetRect(RECT{});
    }
    tracker_.End(true);
    trackerActive_ = false;
    trackerRect_ = (toolFlags_ & 0x10) ? tracker_.Rect() : RECT{};
    if (toolFlags_ & 0x10) InvalidateAll(false);
    ShowCursorPosition(p.page.x, p.page.y);
    const uint8_t* format = CursorGetPageFormat(Header(), row_);
    ShowAreaSize(format ? GetU16(format, page_format::kWidth) : 0, format ? GetU16(format, page_format::kHeight) : 0);
  } else {
    // The start point is read before ButtonUp ends the drag. A result of 0 counts as a change of
    // the score, and 1 applies the tool from the start point to the release point.
    const POINT start = symbolDrag_.StartPoint();
    const int ended = symbolDrag_.ButtonUp();
    if (ended == 0) {
      doc->SetModifiedFlag(true);
      RepaintAll(nullptr, view_hint::kRepaint);
    } else if (ended == 1) {
      ApplyToolAt(RECT{start.x, start.y, p.staff.x, p.staff.y}, offsets.x, offsets.y);
      RepaintAll(nullptr, view_hint::kRepaint);
    }
    // A moved chord symbol or text is a change of the score.
    if (chordDrag_.ButtonUp() | textDrag_.ButtonUp()) doc->SetModifiedFlag(true);
  }
  toolFlags_ = 0;
}

void CEMFView::OnLButtonDblClk(unsigned keys, QPoint client) {
  if (thePaletteManager.GetFlags() & palette::kEditShape) {
    // The command is queued so that it runs after this mouse event has returned, and the QPointer
    // turns it into nothing if the view has been deleted by then.
    QPointer<CEMFView> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (self) DispatchCommand(*self, palette::kEditShapeCommand);
    }, Qt::QueuedConnection);
    return;
  }
  OnLButtonDown(keys, client);
}

// Built on first use and kept; the view is its Qt parent and deletes it. A missing or unsuitable
// resource gives null and caches nothing, so the next call tries again.
QMenu* CEMFView::PropertiesMenu() {
  if (propertiesMenu_) return propertiesMenu_;
  const std::vector<MenuResourceItem> items = LoadMenuResource(kPropertiesMenu);
  if (items.empty() || items[0].kind != MenuResourceItem::Popup) return nullptr;
  propertiesMenu_ = new QMenu(this);
  for (const MenuResourceItem& group : items[0].children) {
    if (group.kind != MenuResourceItem::Popup) continue;
    QMenu* sub = propertiesMenu_->addMenu(group.text);
    for (const MenuResourceItem& item : group.children) {
      if (item.kind != MenuResourceItem::Item) continue;
      QAction* action = sub->addAction(item.text);
      const unsigned id = item.id;
      action->setData(id);
      connect(action, &QAction::triggered, this, [this, id] {
        // The frame is looked up when the item is chosen, not when the menu is built, since the
        // menu outlives a single opening.
        if (MdiChildFrame* frame = GetParentFrame()) DispatchCommand(*frame, id);
        else DispatchCommand(*this, id);
      });
    }
    // The update handlers run as the menu opens.
    connect(sub, &QMenu::aboutToShow, this, [this, sub] {
      for (QAction* action : sub->actions()) {
        CommandTarget* target = GetParentFrame() ? static_cast<CommandTarget*>(GetParentFrame()) : this;
        action->setEnabled(UpdateCommand(*target, action->data().toUInt()).Enabled());
      }
    });
  }
  return propertiesMenu_;
}

// ---- The view's edit modes ----

void CEMFView::RegisterMouseCommands() {
  OnCommand(kCmdEditModeSelect, [this] { OnEditModeSelect(); });
  for (const auto& [command, bit] : {std::pair{kCmdEditModeSelect, palette::kSelect}, std::pair{kCmdEditModeProperties, palette::kProperties},
                                     std::pair{kCmdEditModeHand, palette::kHand}})
    OnUpdateCommand(command, [bit = bit](CmdUI& ui) { ui.SetRadio((thePaletteManager.GetFlags() & bit) != 0); });
  for (const auto& [command, bit] : {std::pair{kCmdEditModeProperties, palette::kProperties}, std::pair{kCmdEditModeHand, palette::kHand}})
    OnCommand(command, [bit = bit] {
      thePaletteManager.SetFlags(palette::editModeMask, bit);
      thePaletteManager.RefreshCursor(0);
    });
  // The tool buttons of the toolbars and the tool keys: the tool becomes current and a running text
  // edit ends.
  OnCommandRange(palette::kFirstTool, palette::kLastTool, [this](unsigned id) {
    if (CEMFScore* score = GetScore(); score && score->textEditor.IsOpen() && score->FinishTextEdit())
      RepaintAll(nullptr, view_hint::kRepaint);
    thePaletteManager.SelectTool(static_cast<int>(id));
    setFocus();
  });
  OnUpdateCommandRange(palette::kFirstTool, palette::kLastTool, [](CmdUI& ui) {
    const uint8_t flags = PaletteToolFlags[ui.Id() - palette::kFirstTool];
    ui.Enable((flags & palette::kEnabled) != 0);
    ui.SetCheck((flags & palette::kSelected) != 0);
  });
}

void CEMFView::OnEditModeSelect() {
  tracker_.SetRect(RECT{});
  trackerRect_ = RECT{};
  if (thePaletteManager.GetFlags() & palette::kSelect) {
    thePaletteManager.SetFlags(palette::editModeMask, static_cast<uint32_t>(thePaletteManager.GetSavedMode()) & palette::editModeMask);
    // The saved mode may itself contain Select, which would make the toggle do nothing, so Insert
    // is the way out then.
    if (thePaletteManager.GetFlags() & palette::kSelect) thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  } else {
    thePaletteManager.SetSavedMode(static_cast<int>(thePaletteManager.GetFlags() & palette::editModeMask));
    thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  }
  InvalidateAll(false);
  thePaletteManager.RefreshCursor(0);
  if (CEMFDoc* doc = GetDoc()) doc->FinishEditModeChange();
}

void CEMFView::OnSetCursor() {
  if (IsImagePane() && !(thePaletteManager.GetFlags() & (palette::kArrowCursor | palette::kHand))) {
    Viewport()->unsetCursor();
    return;
  }
  Viewport()->setCursor(thePaletteManager.GetCursor());
}

void CEMFView::OnRButtonDown(unsigned keys, QPoint client) {
  const uint32_t flags = thePaletteManager.GetFlags();
  const uint32_t mode = flags & palette::editModeMask;
  const int tool = thePaletteManager.GetCurrentTool();
  CEMFScore* score = GetScore();
  if (mode & palette::kProperties) {
    if (QMenu* menu = PropertiesMenu()) theMenuRunner(menu, Viewport()->mapToGlobal(client));
    return;
  }
  if ((tool == mouse_tool::kText || tool == mouse_tool::kLyric) && (mode & (palette::kInsert | palette::kChange)) && score) {
    // If no edit can be started at the pointer, the press is handled like a left one, without
    // kMkRight. The style command follows in either case.
    if (!score->textEditor.IsOpen() && !ScoreMouse().StartTextEditAtCursor(*score, tool, PointsOf(client).page))
      OnLButtonDown(keys, client);
    Viewport()->update();
    if (RunTextStyleCommand(*score) == 1) {
      if (CEMFDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
      RepaintAll(nullptr, view_hint::kRepaint);
    }
    return;
  }
  OnLButtonDown(keys | kMkRight, client);
}
