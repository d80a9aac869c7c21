// The score view's mouse movement: drags and bands carried on, the band's auto-scroll past the
// window's edge, the active staff following the pointer, and the selection inside a band across
// the pages of the continuous layouts.
#include <QMetaObject>
#include <QPointer>
#include <QRegion>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/palette_manager.h"
#include "score/engine/draw_primitives.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"

namespace {

// Carries on what the press began: OnMouseMove offers each movement to the hand, the text editor
// and the running drags, then to the band or, with no button down, to the staff and object under
// the pointer. BandDrag moves the tracker, and AutoScrollAxes posts scroll steps and starts a
// timer when the pointer leaves the window, so the band keeps growing while the pointer rests.
// Drawing is indirect: DrawBandNow and MoveCursorLedger store the new state and invalidate, and
// the paint functions draw from that state later. Row 0 of the cursor is the active staff, while
// row_ is the view's own position, which the searches move.
constexpr uint32_t kMoveHintBoxFlag = 0x2000000;
// In milliseconds, as startTimer takes it.
constexpr int kAutoScrollPeriod = 10;
// OnScroll takes the horizontal code in the low byte and the vertical one in the high byte, with 8
// for the axis that stays: 0x805 moves horizontally and 0x508 vertically.
constexpr unsigned kCodeThumbTrack = 5;

// The note and rest tools, whose cursor carries ledger lines above and below the staff.
bool IsNoteEntryTool(int tool) { return tool >= 16400 && tool <= 16409; }

// The four sides of a band as thin device rectangles (the outline and the drag frame).
QRegion Outline(const RECT& band, QPoint origin) {
  const RECT b = NormalizedRect(band);
  // The region is a ring eleven pixels wide around each side, so it covers the line and a margin
  // of five pixels on both sides of it. A band from 0 to 100 gives a rectangle from -5 to 105 with
  // a hole from 6 to 94. A band too small for a hole is taken whole.
  const QRect r = QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)).translated(-origin).adjusted(-5, -5, 5, 5);
  QRegion region(r);
  if (r.width() > 12 && r.height() > 12) region -= QRegion(r.adjusted(11, 11, -11, -11));
  return region;
}

}  // namespace

// ---- Movement ----

void CEMFView::OnMouseMove(unsigned keys, QPoint client) {
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  ScoreHeader* header = Header();
  if (!score || !doc || !header) return;
  // An edit is still running but the button is already up, so the release did not reach the view;
  // this movement stands in for it and ends the edit.
  if (score->IsBusy() && !KeyHeld(HeldKey::kLeftButton)) {
    OnLButtonUp(keys, client);
    return;
  }
  const uint32_t flags = thePaletteManager.GetFlags();
  const uint32_t mode = flags & palette::editModeMask;
  const int tool = thePaletteManager.GetCurrentTool();
  if (keyFlag_ && (mode & palette::kInsert) && IsSpanTool(tool)) return;
  const QPoint origin = GetPageOrigin();
  lastPoint_ = POINT{client.x() + origin.x(), client.y() + origin.y()};
  // A real movement replaces the timer. BandDrag starts it again if the pointer is still outside
  // the window.
  if (autoScrollTimer_) {
    killTimer(autoScrollTimer_);
    autoScrollTimer_ = 0;
  }

  // The new origin is the old one less the pointer's travel: with an origin of 300, a last point
  // of 200 and the pointer now at 180, x becomes 320 and the page moves left by 20.
  if ((flags & palette::kHand) && (keys & kMkLeft)) {
    // The page follows the pointer.
    const int x = origin.x() - (client.x() - downClientPoint_.x);
    const int y = origin.y() - (client.y() - downClientPoint_.y);
    QPointer<CEMFView> self(this);
    QMetaObject::invokeMethod(this, [self, x, y] {
      if (!self) return;
      self->OnScroll(0x800u | kCodeThumbTrack, x & 0xFFFF, true);
      self->OnScroll((kCodeThumbTrack << 8) | 8u, y & 0xFFFF, true);
    }, Qt::QueuedConnection);
    // The next step is measured from here; without this line the whole travel since the press
    // would be added again on each movement.
    downClientPoint_ = POINT{client.x(), client.y()};
    thePaletteManager.RefreshCursor(1);
    return;
  }

  const PressPoints p = PointsOf(client);
  const POINT offsets = scale_.UnscalePoint(p.offsets.x, p.offsets.y);
  if ((keys & kMkLeft) && score->textEditor.IsOpen()) {
    RECT area{};
    if (ScoreMouse().TextMouseMove(*score, p.page, &area)) {
      InflateRect(&area, 10, 10);
      RepaintAll(&area, view_hint::kRepaint);
    }
  }
  if ((theScoreViewSettings.controllerMode & 0x0F) >= 2) return;
  // Set up anew on each movement, since the active staff or the scale may have changed since the
  // last one.
  const bool contextValid = staffContext_.Setup(*score, 0, &scale_);

  if (headerDrag_.MouseMove(p.page.x, p.page.y)) {
    const uint8_t* format = CursorGetPageFormat(header, row_);
    const int width = format ? GetU16(format, page_format::kWidth) : 0;
    const int height = format ? GetU16(format, page_format::kHeight) : 0;
    // The strip repainted runs from the top of the page to 400 units below the lower of start and
    // pointer, but not past the page's end. A drag from 300 to 500 on a page 4000 high repaints
    // down to 900.
    RECT top{0, 0, width, std::min(std::max(headerDrag_.StartY(), p.page.y) + 400, height)};
    OffsetRect(&top, offsets.x, offsets.y);
    RepaintAll(&top, view_hint::kRepaint);
    return;
  }
  if (shapeDrag_.MouseMove(p.staff.x, p.staff.y)) {
    RepaintAll(nullptr, view_hint::kRepaint);
    return;
  }
  if ((tool == mouse_tool::kText || tool == mouse_tool::kLyric) && (mode & (palette::kInsert | palette::kChange)) &&
      score->textEditor.IsOpen())
    return;

  // Holding Caps Lock or Tab pins the active staff, so the pointer can cross other staves without
  // switching to them.
  const bool following = !KeyHeld(HeldKey::kCapsLock) && !KeyHeld(HeldKey::kTab);
  auto followStaff = [&] {
    RECT area{};
    if (!FollowStaffUnderMouse(p.page, &area)) return;
    // FollowStaffUnderMouse reports a change with an empty area when the active staff moved to
    // another page; no single rectangle covers that, so everything is repainted.
    if (IsRectEmpty(area)) {
      RepaintAll(nullptr, view_hint::kRepaint);
    } else {
      OffsetRect(&area, offsets.x, offsets.y);
      RepaintAll(&area, view_hint::kRepaint);
    }
    // The context set up at the start of the movement belongs to the staff just left, and the code
    // after this call reads it.
    staffContext_.Setup(*score, 0, &scale_);
    int port = 255, channel = 255;
    VoiceGetChannel(header, 0, CursorGetStaffIndex(header, 0), 0, &port, &channel);
    ScoreMouse().SetForcedMidiChannel(port, channel);
  };

  if (!(mode & palette::kEditShape) || (flags & palette::kSelectionMode)) {
    // The ledger lines belong only to a note or rest tool in Insert mode. In each other case the
    // call below hides them, which also erases those still shown.
    if (!IsImagePane() && contextValid && IsNoteEntryTool(tool) && (mode & palette::kInsert))
      MoveCursorLedger(p.page, p.offsets);
    else
      MoveCursorLedger(POINT{}, POINT{}, false);
    // A symbol, chord or text drag takes the movement for itself; the band and the tracking under
    // the pointer run only when none of them is active.
    const bool dragging = symbolDrag_.IsActive() || chordDrag_.IsActive() || textDrag_.IsActive();
    if (!dragging && (keys & (kMkLeft | kMkRight))) BandDrag(keys, client);
    if (!dragging && !(keys & (kMkLeft | kMkRight))) {
      if (!IsImagePane() && following) followStaff();
      // contextValid dates from before followStaff, which may have set the context up since; a
      // line spacing above zero lets that later result count.
      if (contextValid || staffContext_.lineSpacing[CStaffContext::kView] > 0) {
        POINT at = p.page;
        const bool hit = score->HitTestRecord(0, &at) >= 0;
        thePaletteManager.SetFlags(palette::kObjectUnderPointer, hit ? palette::kObjectUnderPointer : 0);
        const uint32_t state = thePaletteManager.GetFlags() & 0x3;
        // The cursor is set only when the low two flag bits differ from those last seen, not on
        // each movement.
        if (state != hitState_) {
          thePaletteManager.SetToolCursor(tool, 0);
          hitState_ = state;
        }
      }
      if ((theApplicationSettings.flags & kMoveHintBoxFlag) && paneCount_ == 2) {
        for (View* view : doc->Views())
          if (auto* pane = qobject_cast<CEMFView*>(view))
            pane->DrawImagePaneMarker(lastPoint_.x - 40, lastPoint_.y - 40, 81, 81);
      }
      ShowCursorPosition(p.page.x, p.page.y);
    }
    if (symbolDrag_.IsActive() && symbolDrag_.MouseMove(p.staff.x, p.staff.y)) {
      RECT area = symbolDrag_.Rect();
      OffsetRect(&area, offsets.x, offsets.y);
      RepaintAll(&area, view_hint::kRepaint);
    }
    if (chordDrag_.IsActive() && chordDrag_.MouseMove(p.staff.x, p.staff.y)) {
      RECT area = chordDrag_.Rect();
      // The repaint is widened by half the symbol's width on both sides: an area from 100 to 160
      // becomes 70 to 190.
      const int half = (area.right - area.left) / 2;
      InflateRect(&area, half, 0);
      OffsetRect(&area, offsets.x, offsets.y);
      RepaintAll(&area, view_hint::kRepaint);
    }
    if (textDrag_.IsActive() && textDrag_.MouseMove(p.staff.x, p.staff.y)) {
      RECT area = textDrag_.Rect();
      OffsetRect(&area, offsets.x, offsets.y);
      RepaintAll(&area, view_hint::kRepaint);
    }
    return;
  }

  // Edit Shape.
  if (following && score->dragMode == 1) followStaff();
  RECT area{};
  // Which of the two gestures is running was settled at the press; asking the service again keeps
  // the view from storing a second copy of that state.
  const bool changed = ScoreMouse().IsSelectionDragActive(*score) ? ScoreMouse().MoveSelectionDrag(*score, p.page, &area)
                                                                  : ScoreMouse().MoveShapeEdit(*score, p.page, &area);
  if (changed) {
    OffsetRect(&area, offsets.x, offsets.y);
    InflateRect(&area, 20, 20);
    RepaintAll(&area, view_hint::kRepaint);
  }
}

// ---- The note-entry cursor's ledger lines ----

QRect CEMFView::CursorLedgerArea() const {
  if (!ledgerShown_) return {};
  CStaffContext ctx;
  CEMFScore* score = GetScore();
  if (!score || !ctx.Setup(*score, 0, &scale_)) return {};
  const int s = ctx.lineSpacing[CStaffContext::kView], h = ctx.height[CStaffContext::kView];
  const POINT at = scale_.ScalePoint(ledgerPoint_.x, ledgerPoint_.y);
  // The area spans the pointer by one line spacing plus two pixels each way, and the staff by a
  // staff height and two spacings above and below. With s 10 and h 40 it is 25 wide and 160 high,
  // starting 60 above the staff's origin.
  const int left = at.x - s - 2 + ledgerOffsets_.x, top = ctx.viewOriginY - h - 2 * s + ledgerOffsets_.y;
  return QRect(left, top, 2 * s + 5, 3 * h + 4 * s).translated(-GetPageOrigin());
}

void CEMFView::MoveCursorLedger(POINT page, POINT offsets, bool show) {
  // The old area is computed from the members, so it must be taken before they are overwritten, or
  // the old lines would stay on the screen. A hidden cursor gives an empty rectangle, which is
  // skipped below.
  const QRect old = CursorLedgerArea();
  ledgerShown_ = show;
  ledgerPoint_ = page;
  ledgerOffsets_ = offsets;
  const QRect now = CursorLedgerArea();
  if (old == now) return;
  if (!old.isEmpty()) Viewport()->update(old);
  if (!now.isEmpty()) Viewport()->update(now);
}

void CEMFView::PaintCursorLedger(DrawContext& dc) {
  CEMFScore* score = GetScore();
  const uint32_t mode = thePaletteManager.GetFlags() & palette::editModeMask;
  // Tool and mode are tested again here, because a paint can come after they changed and before
  // the next movement hides the lines.
  if (!ledgerShown_ || IsImagePane() || !score || !IsNoteEntryTool(thePaletteManager.GetCurrentTool()) ||
      !(mode & palette::kInsert))
    return;
  CStaffContext ctx;
  if (!ctx.Setup(*score, 0, &scale_)) return;
  // The page under the lines was drawn again by this paint: nothing of the last lines is left.
  InvertCursorLedgerLines(nullptr, nullptr, nullptr, 0, 0);
  InvertCursorLedgerLines(&dc, &ledgerPoint_, &ctx, ledgerOffsets_.x, ledgerOffsets_.y);
}

void CEMFView::ShowBandInStatus() {
  if (tracker_.IsEmpty()) return;
  RECT band = NormalizedRect(tracker_.Rect());
  band = scale_.UnscaleRect(band);
  ShowCursorPosition(band.left, band.top);
  ShowAreaSize(band.right - band.left, band.bottom - band.top);
}

void CEMFView::DrawBandNow(const RECT& band, bool frame, const RECT* previous) {
  (void)frame;
  const QPoint origin = GetPageOrigin();
  // Nothing is painted here. The outline where the band was and the one where it will be are
  // invalidated, and PaintMouseOverlay draws from trackerRect_ afterwards. The old outline has to
  // be taken before trackerRect_ is replaced, and an empty new band therefore only erases.
  QRegion region = Outline(previous ? *previous : trackerRect_, origin);
  trackerRect_ = band;
  if (!IsRectEmpty(NormalizedRect(band))) region += Outline(band, origin);
  erasePending_ = true;
  lastInvalidation_ = Invalidation{region.boundingRect(), true};
  Viewport()->update(region);
}

void CEMFView::PaintMouseOverlay(DrawContext& dc) {
  if (!trackerActive_ || IsImagePane() || (thePaletteManager.GetFlags() & 0x200)) return;
  const RECT band = NormalizedRect(trackerRect_);
  if (IsRectEmpty(band)) return;
  // A select-while-dragging band shows as a frame with 4-pixel sides while it does not scroll.
  const int sides = (toolFlags_ & 0x2) && autoScrollStop_ ? 4 : 1;
  // Each turn draws one rectangle a pixel further in, so a band from 100 to 200 is drawn at 100 to
  // 200 and on to 103 to 197. All four stay within the margin of Outline, so the next invalidation
  // covers them.
  for (int i = 0; i < sides; ++i) DrawBand(dc, RECT{band.left + i, band.top + i, band.right - i, band.bottom - i}, nullptr);
}

void CEMFView::BandDrag(unsigned keys, QPoint device) {
  (void)keys;
  if (!trackerActive_) return;
  CEMFScore* score = GetScore();
  const RECT old = trackerRect_;
  tracker_.Move(lastPoint_.x, lastPoint_.y);
  ShowBandInStatus();
  const uint32_t mode = thePaletteManager.GetFlags() & palette::editModeMask;
  // Without the 0x2 bit nothing is selected while dragging: only the outline moves, apart from the
  // stem selection in Change mode, and the rest waits for the release.
  if (!(toolFlags_ & 0x2)) {
    if ((mode & palette::kChange) && thePaletteManager.GetCurrentTool() == mouse_tool::kTrill && score) {
      RECT band = scale_.UnscaleRect(NormalizedRect(tracker_.Rect()));
      // The band lies on the surface, while the stems are sought on the page, so the start of the
      // strip under the pointer is taken off, unscaled like the band itself.
      const POINT off = GetStripOffsets(lastPoint_);
      OffsetRect(&band, -scale_.Unscale(off.x), -scale_.Unscale(off.y));
      score->SelectStemsUnderTrill(0, &band);
      RECT system{};
      if (score->GetSystemRect(0, &system)) {
        InflateRect(&system, 0, 50);
        RepaintAll(&system, view_hint::kRepaint);
      }
    }
    DrawBandNow(tracker_.Rect(), false, &old);
    lastBandRect_ = RECT{};
    return;
  }
  // Select while dragging.
  SelectUnderBand(lastPoint_);
  DrawBandNow(tracker_.Rect(), true, &old);
  // The band is assumed to stand still, and AutoScrollAxes sets the flag to 0 when it posts a
  // scroll. PaintMouseOverlay picks a thick or thin frame from this flag, so a change of it needs
  // another redraw even with the same rectangle.
  const int stopBefore = autoScrollStop_;
  // The point (0, 0) stands for none, and the timer does nothing while it holds. AutoScrollAxes
  // fills it in once the pointer is outside.
  autoScrollPoint_ = POINT{};
  autoScrollStop_ = 1;
  bool vertical = false;
  AutoScrollAxes(device, true, &vertical);
  if (stopBefore != autoScrollStop_) DrawBandNow(tracker_.Rect(), true, nullptr);
}

void CEMFView::AutoScrollAxes(QPoint device, bool setTimer, bool* postedVertical) {
  const QSize client = ClientSize();
  const SIZE extent = GetScrollExtent();
  for (int vertical = 0; vertical < 2; ++vertical) {
    const view_scroll::ScrollAxis& axis = vertical ? axisY_ : axisX_;
    const int size = vertical ? client.height() : client.width();
    const int at = vertical ? device.y() : device.x();
    // An extent that fits in the window leaves no room to scroll, so the limit is then 0 whatever
    // the axis holds.
    const int limit = (vertical ? extent.cy : extent.cx) > size ? axis.limit : 0;
    // Stays at -1 when this axis has nothing to do. Otherwise the step is as large as the distance
    // outside: a pointer at -15 takes position 100 to 85, and one at 620 in a window of 600 takes
    // it to 120. Both are clamped, to 0 and to the limit.
    int position = -1;
    if (at < 0) {
      autoScrollPoint_ = POINT{device.x(), device.y()};
      if (axis.position != 0) position = std::max(axis.position + at, 0);
      else if (!setTimer) autoScrollStop_ = 1;
    } else if (at > size) {
      autoScrollPoint_ = POINT{device.x(), device.y()};
      if (axis.position != limit) position = std::min(axis.position + at - size, limit);
      else if (!setTimer) autoScrollStop_ = 1;
    }
    if (position < 0) continue;
    autoScrollStop_ = 0;
    const unsigned code = vertical ? (kCodeThumbTrack << 8) | 8u : 0x800u | kCodeThumbTrack;
    const int pos16 = position & 0xFFFF;
    QPointer<CEMFView> self(this);
    // Queued, so the scroll runs after the current event and not in the middle of the band's
    // update.
    QMetaObject::invokeMethod(this, [self, code, pos16] {
      if (self) self->OnScroll(code, pos16, true);
    }, Qt::QueuedConnection);
    if (vertical && postedVertical) *postedVertical = true;
    if (setTimer && !autoScrollTimer_) autoScrollTimer_ = startTimer(kAutoScrollPeriod);
  }
}

// Selects what the dragged band meets, with the page strip under `absolute`, and repaints what
// changed.
void CEMFView::SelectUnderBand(POINT absolute) {
  const POINT offsets = GetStripOffsets(absolute);
  RECT band = NormalizedRect(tracker_.Rect());
  // The tracker's device rectangle loses the page offset before it is unscaled, because both are
  // in pixels. SelectInRect then puts the changed area into `band`, and the offset goes back on in
  // unscaled units for RepaintAll.
  OffsetRect(&band, -offsets.x, -offsets.y);
  band = scale_.UnscaleRect(band);
  if (SelectInRect(row_, &band, 4) && !IsRectEmpty(band)) {
    const int grow = staffContext_.lineSpacing[CStaffContext::kScore];
    InflateRect(&band, grow, grow);
    OffsetRect(&band, scale_.Unscale(offsets.x), scale_.Unscale(offsets.y));
    RepaintAll(&band, view_hint::kRepaint);
  }
}

void CEMFView::OnAutoScrollTimer() {
  if ((autoScrollPoint_.x == 0 && autoScrollPoint_.y == 0) || IsImagePane() || !trackerActive_) return;
  const QPoint origin = GetPageOrigin();
  const RECT old = trackerRect_;
  // The stored point is in the window, so the current scroll origin is added on each tick and the
  // band grows though the pointer rests: a point at 620 is 720 with an origin of 100 and 740 once
  // that is 120.
  tracker_.Move(autoScrollPoint_.x + origin.x(), autoScrollPoint_.y + origin.y());
  ShowBandInStatus();
  if (!(toolFlags_ & 0x2)) {
    DrawBandNow(tracker_.Rect(), false, &old);
    return;
  }
  SelectUnderBand(POINT{autoScrollPoint_.x + origin.x(), autoScrollPoint_.y + origin.y()});
  DrawBandNow(tracker_.Rect(), true, &old);
  bool vertical = false;
  autoScrollStop_ = 0;
  AutoScrollAxes(QPoint(autoScrollPoint_.x, autoScrollPoint_.y), false, &vertical);
  // An axis has reached its end. If a vertical step was still posted the timer goes on; otherwise
  // the band is redrawn with its standing frame and the timer stops.
  if (autoScrollStop_) {
    if (vertical) {
      autoScrollStop_ = 0;
    } else {
      DrawBandNow(tracker_.Rect(), true, nullptr);
      if (autoScrollTimer_) killTimer(autoScrollTimer_);
      autoScrollTimer_ = 0;
    }
  }
}

// ---- The active staff ----

int CEMFView::FollowStaffUnderMouse(POINT point, RECT* rect) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header || !rect) return 0;
  *rect = RECT{};
  // Row 0 must be on the page that row_ shows before staff rectangles can be compared. If it is
  // not, it moves to that page's first system and first staff, and the empty rectangle tells the
  // caller to repaint everything.
  const bool samePage = CursorGetDepth(header, 0) >= kDepthPage &&
                        CursorGetPartIndex(header, 0) == CursorGetPartIndex(header, row_) &&
                        CursorGetPageIndex(header, 0) == CursorGetPageIndex(header, row_);
  if (!samePage) {
    if (!score->CopyCursorPosition(0, row_, kDepthPage)) return 0;
    score->EnterSystem(0, 0);
    score->EnterStaff(0, 0);
    return 1;
  }
  const bool atStaff = CursorGetDepth(header, 0) >= kDepthStaff;
  // An index of -1 cannot equal a found one, so a row without a staff always counts as changed
  // below.
  const int oldSystem = atStaff ? CursorGetSystemIndex(header, 0) : -1;
  const int oldStaff = atStaff ? CursorGetStaffIndex(header, 0) : -1;
  RECT oldRect{};
  if (atStaff) score->GetStaffRect(0, &oldRect);

  // The search steps row_ through systems and staves, so the guard is taken before the first step
  // and lives until the function returns.
  CCursorGuard guard(score, row_, false);
  score->LeaveToDepth(row_, kDepthPage);
  const int systems = CursorGetSystemCount(header, row_);
  int foundSystem = -1, foundStaff = -1;
  RECT newRect{};
  for (int s = 0; s < systems && foundSystem < 0; ++s) {
    score->LeaveToDepth(row_, kDepthPage);
    RECT systemRect{};
    // The system's rectangle is tested first, and staves are tried only inside a system that holds
    // the point.
    if (!score->EnterSystem(row_, s) || !score->GetSystemRect(row_, &systemRect) || !PtInRect(systemRect, point)) continue;
    const int staves = CursorGetStaffCount(header, row_);
    for (int i = 0; i < staves; ++i) {
      score->LeaveToDepth(row_, kDepthSystem);
      if (score->EnterStaff(row_, i) && score->GetStaffRect(row_, &newRect) && PtInRect(newRect, point)) {
        foundSystem = s;
        foundStaff = i;
        break;
      }
    }
  }
  // Between staves the active one stays as it is.
  if (foundSystem < 0) return 0;
  if (foundSystem == oldSystem && foundStaff == oldStaff) return 0;
  score->CopyCursorPosition(0, row_, kDepthStaff);
  // With no earlier staff the new one stands in for it, so the union and the height below have a
  // usable rectangle.
  if (!atStaff) oldRect = newRect;
  UnionRect(rect, oldRect, newRect);
  // On to the staff after the later of the two.
  const bool newLater = !atStaff || foundSystem > oldSystem || (foundSystem == oldSystem && foundStaff > oldStaff);
  // The repaint reaches to the staff after the later of the two, in reading order. Going from
  // system 1, staff 0 to system 0, staff 2, the later is system 1, staff 0, and the next is staff
  // 1 of that system or, if there is none, staff 0 of system 2.
  const int laterSystem = newLater ? foundSystem : oldSystem, laterStaff = newLater ? foundStaff : oldStaff;
  score->LeaveToDepth(row_, kDepthPage);
  RECT next{};
  bool hasNext = false;
  if (score->EnterSystem(row_, laterSystem)) {
    if (laterStaff + 1 < CursorGetStaffCount(header, row_) && score->EnterStaff(row_, laterStaff + 1)) {
      hasNext = score->GetStaffRect(row_, &next) != 0;
    } else {
      score->LeaveToDepth(row_, kDepthPage);
      hasNext = score->EnterSystem(row_, laterSystem + 1) && score->EnterStaff(row_, 0) && score->GetStaffRect(row_, &next);
    }
  }
  if (hasNext) rect->bottom = std::max(rect->bottom, next.bottom);
  else rect->bottom = std::max(rect->bottom, 2 * oldRect.bottom - oldRect.top);
  // If either staff is the first on the page, the repaint starts at the page's top, to take in
  // what stands above it.
  const bool earliestIsFirst = (foundSystem == 0 && foundStaff == 0) || (oldSystem == 0 && oldStaff == 0);
  if (earliestIsFirst) rect->top = 0;
  const int h = oldRect.bottom - oldRect.top;
  InflateRect(rect, 2 * h, 2 * h);
  return 1;
}

// ---- Selection in a band ----

int CEMFView::SelectInRect(int row, RECT* rect, int mode) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header || !rect) return 0;
  const bool ctrl = HeldModifiers() & Qt::ControlModifier;
  // Ctrl with a rectangle under 8 units both ways is a click that adds to the selection; in all
  // other cases the old selection is cleared first.
  const bool clear = !(ctrl && std::abs(rect->right - rect->left) < 8 && std::abs(rect->bottom - rect->top) < 8);
  if (displayMode_ == 0) return score->SelectInRect(row, rect, clear, mode);

  // Continuous: the band on the surface (unscaled), cut page by page within one part.
  const uint32_t saved = score->GetStaffAddress(row);
  const bool vertical = displayMode_ == 1;
  int position = 0, length = 0, cross = 0, across = 0;
  // The page the band is given on.
  const int part0 = CursorGetPartIndex(header, row), page0 = CursorGetPageIndex(header, row);
  POINT base{};
  bool placed = false;
  int clearedCount = 0, selectedCount = 0;
  RECT cleared{}, selected{};
  const int half = scale_.Scale(pageGap_ / 2);
  // The first pass runs over all strips. It finds the offset of the page the rectangle was given
  // on and clears the selections, which has to be complete before the second pass selects
  // anything.
  if (FindStrip(-1, 0, &position, &length, &cross, &across)) {
    do {
      const POINT off = vertical ? POINT{cross, position + half} : POINT{position + half, cross};
      if (!placed && CursorGetPartIndex(header, row) == part0 && CursorGetPageIndex(header, row) == page0) {
        base = scale_.UnscalePoint(off.x, off.y);
        placed = true;
      }
      if (clear) {
        RECT out{};
        clearedCount += score->ClearSelection(row, &out);
        const uint8_t* part = CursorRow(header, row)->partBlock;
        const uint8_t* page = CursorRow(header, row)->pageBlock;
        if ((part && (part[part_block::kFlags] & 0x80)) || (page && (page[page_block::kFlags] & 0x40))) {
          const uint8_t* format = CursorGetPageFormat(header, row);
          const POINT u = scale_.UnscalePoint(off.x, off.y);
          RECT whole{u.x, u.y, u.x + (format ? GetU16(format, page_format::kWidth) : 0),
                     u.y + (format ? GetU16(format, page_format::kHeight) : 0)};
          UnionRect(&cleared, cleared, whole);
        }
      }
    } while (NextStrip(&position, &length, &cross, &across));
  }
  RECT band = NormalizedRect(*rect);
  // Moves the band from its page to the surface: with a page offset of 1010, a top of 50 becomes
  // 1060.
  OffsetRect(&band, base.x, base.y);
  int result = 0;
  if (FindStrip(-1, 0, &position, &length, &cross, &across)) {
    const int bandStart = vertical ? band.top : band.left, bandEnd = vertical ? band.bottom : band.right;
    int firstPart = -1;
    bool firstPage = true;
    do {
      const POINT off = scale_.UnscalePoint(vertical ? cross : position + half, vertical ? position + half : cross);
      const int stripStart = scale_.Unscale(position), stripEnd = scale_.Unscale(position + length);
      // In this do loop continue goes to the condition, so NextStrip still advances. Strips come
      // in rising order, hence the first one past the band's end finishes the pass.
      if (stripEnd <= bandStart) continue;
      if (stripStart > bandEnd) break;
      if (firstPart < 0) firstPart = CursorGetPartIndex(header, row);
      else if (CursorGetPartIndex(header, row) != firstPart) break;
      const uint8_t* format = CursorGetPageFormat(header, row);
      const int width = format ? GetU16(format, page_format::kWidth) : 0;
      const int height = format ? GetU16(format, page_format::kHeight) : 0;
      RECT piece = band;
      OffsetRect(&piece, -off.x, -off.y);
      // Each page gets its own cut of the band. With pages 1000 high and the second offset by
      // 1050, a band from 900 to 1300 gives 900 to 1000 on the first and, from -150 to 250, 0 to
      // 250 on the second.
      piece = RECT{std::clamp<int>(piece.left, 0, width), std::clamp<int>(piece.top, 0, height),
                   std::clamp<int>(piece.right, 0, width), std::clamp<int>(piece.bottom, 0, height)};
      const bool crosses = firstPage && bandEnd > stripEnd;
      RECT area = piece;
      int count = 0;
      // Once the band covers systems or runs beyond its first page, whole systems are selected on
      // each page it meets; single objects are picked only inside one page.
      if (score->RectCoversSystems(row, piece) || crosses || !firstPage) {
        score->SelectSystemsInRect(row, &area);
        // The added one makes an empty system selection count as 1, which the test below treats as
        // nothing found.
        count = 1 + score->selectionCount;
      } else {
        count = score->SelectObjectsInRect(row, &area, false, mode);
      }
      firstPage = false;
      if (count <= 1) {
        result = 0;
        break;
      }
      selectedCount += count;
      OffsetRect(&area, off.x, off.y);
      UnionRect(&selected, selected, area);
      result = 1;
    } while (NextStrip(&position, &length, &cross, &across));
  }
  // When the same area and count were cleared and selected again, the selection looks as before;
  // the empty rectangle then spares the caller a repaint.
  if (std::memcmp(&cleared, &selected, sizeof(RECT)) == 0 && clearedCount == selectedCount) {
    *rect = RECT{};
  } else {
    RECT area{};
    UnionRect(&area, cleared, selected);
    // Back to the coordinates of the page the caller gave, because callers add that page's offset
    // themselves.
    OffsetRect(&area, -base.x, -base.y);
    InflateRect(&area, 10, 100);
    *rect = area;
  }
  score->SeekStaffAddress(row, saved);
  return result;
}
