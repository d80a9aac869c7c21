// The score view's display modes and page navigation: the true-scrolling layouts and their
// painting, Next and Previous Page, Go To, and the full-page display with the way back.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/ui/draw_context.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "shell/shell_services.h"
#include "score/document/go_to_dialog.h"
#include "score/document/palette_manager.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/record_walk.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/system_locator.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

// Tested in theScoreViewSettings.flags. kNavAreaSelection has the same value but belongs to the
// palette manager's flags, so the two must not be swapped.
constexpr uint16_t kNavPrintInBlack = 0x200;
constexpr uint16_t kNavShowActiveStaff = 0x40;
// A y offset far down the page, passed by StepPage in page mode when stepping back should land at
// the foot of the page.
constexpr int kBottomOfPage = 0x7FFF;
constexpr uint32_t kNavAreaSelection = 0x200;

DcBrush NavBrush(COLORREF color) { return DcBrush(color); }

// Width and height of the page format at the row, 0 x 0 without one.
SIZE RowPageSize(ScoreHeader* header, int row) {
  // Callers add these sizes up, so a row without a format contributes zero length instead of
  // failing.
  const uint8_t* format = CursorGetPageFormat(header, row);
  return format ? SIZE{GetU16(format, page_format::kWidth), GetU16(format, page_format::kHeight)} : SIZE{};
}

// Puts the row on a page of a part, then on a system and staff of it (-1: the last).
bool EnterPageOf(ScoreHeader* header, int row, int part, int page, int system, int staff) {
  // The reset drops whatever part and page the row was on. False means the part or page could not
  // be entered; a page without systems, or a system that cannot be entered, still counts as
  // success, with the row left at the deepest level reached.
  CursorReset(header, row);
  if (CursorEnterPart(header, row, part) <= 0 || CursorEnterPage(header, row, page) <= 0) return false;
  const int systems = CursorGetSystemCount(header, row);
  if (systems <= 0) return true;
  if (CursorEnterSystem(header, row, system < 0 ? systems - 1 : system) <= 0) return true;
  const int staves = CursorGetStaffCount(header, row);
  if (staves > 0) CursorEnterStaff(header, row, staff < 0 ? staves - 1 : staff);
  return true;
}

}  // namespace

// ---- Display modes ----

void CEMFView::UpdatePaneButtons() {
  const bool continuous = displayMode_ != 0;
  for (int i = 0; i < 5; ++i) {
    QAbstractButton* button = buttons_[static_cast<size_t>(i)];
    if (!button) continue;
    // Buttons 0 and 1 belong to page mode, 3 and 4 to the continuous modes, and 2 shows in both.
    // With mode 1, i = 0 gives true != true and hides, while i = 3 gives false != true and shows.
    // An image pane shows none.
    const bool shown = !IsImagePane() && (i == 2 || (i < 2) != continuous);
    button->setVisible(shown);
    button->setChecked((i == 2 && continuous) || (i == 3 && displayMode_ == 1) || (i == 4 && displayMode_ == 2));
  }
}

// Both panes get the new mode before any button, repaint or scroll, so no view is updated while
// the two disagree. Partner() may be this view itself, hence the repeated partner != this tests.
void CEMFView::SetDisplayModeOfPanes(int mode) {
  CEMFView* partner = Partner();
  displayMode_ = mode;
  if (partner != this) partner->displayMode_ = mode;
  UpdatePaneButtons();
  if (partner != this) partner->UpdatePaneButtons();
  if (CEMFDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
  if (axisY_.limit > 0) ScrollToRowPage(row_, 0, 0);
  if (partner != this && partner->axisY_.limit > 0) partner->ScrollToRowPage(partner->row_, 0, 0);
  // What the panes remembered under the old layout goes back to its start values, with -1 in the
  // key slots. Without a second pane the loop resets the same view twice, which does no harm.
  for (CEMFView* view : {this, partner}) {
    view->imageKeys_ = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    view->followOrigin_ = POINT{};
    view->followPageKey_ = -1;
  }
}

void CEMFView::OnTrueScrolling(unsigned id) {
  setFocus();
  if (CEMFScore* score = GetScore()) score->FinishTextEdit();
  int mode = 0;
  if (id == kCmdScrollingOff) {
    // Off works as a toggle: from mode 1 or 2 it goes to 0, but from page mode it turns the
    // vertical layout on. The other two commands do nothing when their mode is already set.
    mode = displayMode_ != 0 ? 0 : 1;
  } else {
    mode = id == kCmdScrollingVertical ? 1 : 2;
    if (displayMode_ == mode) return;
  }
  SetDisplayModeOfPanes(mode);
}

// Brings the row's page into view, with x and y as offsets from its corner that are already
// scaled. In the continuous modes the page's place is found by adding up the pages before it,
// across part boundaries.
void CEMFView::ScrollToRowPage(int row, int x, int y) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  if (displayMode_ == 0) {
    ScrollToPagePoint(QPoint(x, y));
    return;
  }
  const bool vertical = displayMode_ == 1;
  // Read before the walk below, which moves this same row from page to page.
  const int part = CursorGetPartIndex(header, row), page = CursorGetPageIndex(header, row);
  // Each page has half a gap before and after it, as PieceOfStrip assumes. With a gap of 20 and
  // pages 1000 high, page 0 starts at 10 and page 2 at 10 + 2 * 1020 = 2050, before scaling.
  int along = pageGap_ / 2;
  SIZE size{};
  {
    CCursorGuard guard(score, row, false);
    bool found = false;
    for (int p = 0; !found && p < ScoreGetPartCount(header); ++p) {
      CursorReset(header, row);
      if (CursorEnterPart(header, row, p) <= 0) break;
      const int pages = CursorGetPageCount(header, row);
      for (int g = 0; g < pages && CursorEnterPage(header, row, g) > 0; ++g) {
        size = RowPageSize(header, row);
        // Back to part level, so that the next turn of the loop can enter the following page.
        CursorLeavePage(header, row);
        if (p == part && g == page) {
          found = true;
          break;
        }
        along += (vertical ? size.cy : size.cx) + pageGap_;
      }
    }
  }
  const int extentAcross = vertical ? extentWidth_ : extentHeight_;
  // Centres the page across the scrolling direction: an extent of 1000 and a page of 800 give 100.
  // A page larger than the extent starts at 0 and not at a negative offset.
  const int cross = std::max((extentAcross - (vertical ? size.cx : size.cy)) / 2, 0);
  const int sx = scale_.Scale(vertical ? cross : along), sy = scale_.Scale(vertical ? along : cross);
  ScrollToPagePoint(QPoint(sx + x, sy + y));
}

// Takes a point in unscaled page units. Both panes are updated first, because the scroll limits
// tested below must belong to the new position.
void CEMFView::ShowPagePoint(POINT point) {
  const POINT scaled{scale_.Scale(point.x), scale_.Scale(point.y)};
  CEMFView* partner = Partner();
  OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  if (partner != this) partner->OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  // Horizontal layout is judged by the x axis, the other two modes by the y axis. Without a scroll
  // range there is nothing to move.
  const bool scrolls = displayMode_ == 2 ? axisX_.limit > 0 : axisY_.limit > 0;
  if (scrolls) ScrollToRowPage(row_, scaled.x, scaled.y);
  if (partner != this && (displayMode_ == 2 ? partner->axisX_.limit > 0 : partner->axisY_.limit > 0))
    partner->ScrollToRowPage(row_, scaled.x, scaled.y);
}

void CEMFView::ScrollToCurrentError() {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  const ErrorCheckMark& mark = score->ViewState().ErrorMark();
  // Moves this view's own row to the mark, since ShowPagePoint finds the page through that row. If
  // part, page or system cannot be entered, nothing scrolls.
  if (!CursorEnterPart(header, row_, mark.part) || !CursorEnterPage(header, row_, mark.page) ||
      !CursorEnterSystem(header, row_, mark.system))
    return;
  CursorEnterStaff(header, row_, mark.staff);
  // Two staff heights of room above the staff.
  const int above = 2 * (mark.rect.bottom - mark.rect.top);
  // A mark from 300 to 340 gives 80 above and so y = 220; near the top of the page the result
  // stops at 0.
  ShowPagePoint(POINT{0, std::max<int>(0, mark.rect.top - above)});
}

void CEMFView::ScrollToCurrentStaff() {
  ScoreHeader* header = Header();
  if (!header || CursorGetStaffIndex(header, 0) == -1) return;
  // The staff is taken from row 0, but ShowPagePoint scrolls by row_, so the view's row must first
  // take over row 0's position.
  if (row_ != 0) CursorCopyPosition(header, 0, row_);
  if (const ShortRect* r = CursorGetStaffRect(header, 0)) {
    const int above = 2 * (r->bottom - r->top);
    ShowPagePoint(POINT{0, std::max<int>(0, r->top - above)});
  }
  if (area_) area_->viewport()->update();
}

// ---- Page navigation ----

void CEMFView::OnViewNextPage(Qt::KeyboardModifiers held) { StepPage(1, held); }
void CEMFView::OnViewPreviousPage(Qt::KeyboardModifiers held) { StepPage(-1, held); }

// Reads the current page from the view's row but puts the new position on row 0, then updates and
// scrolls the panes. Stepping past a part's end carries on in the neighbouring part.
void CEMFView::StepPage(int direction, Qt::KeyboardModifiers held) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  score->FinishTextEdit();
  const int part = CursorGetPartIndex(header, row_), page = CursorGetPageIndex(header, row_);
  const int parts = ScoreGetPartCount(header), pages = CursorGetPageCount(header, row_);
  if (part < 0 || page < 0) return;
  // Nothing happens past the last page of the last part or before the first page of the first.
  if (direction > 0 && part >= parts - 1 && page >= pages - 1) return;
  if (direction < 0 && part == 0 && page == 0) return;
  setFocus();
  if (held.testFlag(Qt::ControlModifier)) {
    OnViewGoTo();
    return;
  }
  ScoreEditAftercare().ClearSelection(*score);
  int toPart = part, toPage = page + direction;
  // From index 4 of 5 pages, a step forward gives 5 and becomes page 0 of the next part.
  if (toPage >= pages) {
    toPart = part + 1;
    toPage = 0;
  } else if (toPage < 0) {
    toPart = part - 1;
    // The count in pages is that of the part being left, so the previous part is entered on row 0
    // to count its own. EnterPageOf resets the row again afterwards.
    CursorReset(header, 0);
    toPage = CursorEnterPart(header, 0, toPart) > 0 ? CursorGetPageCount(header, 0) - 1 : 0;
  }
  // Forward lands on the first staff of the first system, backward on the last staff of the last
  // system, so the position continues in the direction of travel.
  if (direction > 0) EnterPageOf(header, 0, toPart, toPage, 0, 0);
  else EnterPageOf(header, 0, toPart, toPage, -1, -1);
  CEMFView* partner = Partner();
  OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  if (partner != this) partner->OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  const bool bottom = direction < 0 && displayMode_ == 0;
  // In page mode a step back shows the foot of the page, unless Shift is held for its top. The
  // continuous modes start at the page's top.
  if (axisY_.limit > 0) ScrollToRowPage(row_, 0, bottom && !held.testFlag(Qt::ShiftModifier) ? kBottomOfPage : 0);
  if (partner != this && partner->axisY_.limit > 0) partner->ScrollToRowPage(partner->row_, 0, bottom ? kBottomOfPage : 0);
}

void CEMFView::OnViewGoTo() {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  CEMFDoc* doc = GetDoc();
  if (!score || !header || !doc) return;
  score->FinishTextEdit();
  GoToRequest request;
  // The dialog counts parts and pages from 1, the cursor from 0; the answers are converted back
  // below.
  request.part = CursorGetPartIndex(header, row_) + 1;
  request.page = CursorGetPageIndex(header, row_) + 1;
  request.partCount = ScoreGetPartCount(header);
  request.pageCount = CursorGetPageCount(header, row_);
  request.newWindowAllowed = doc->m_nExtraViews < 2;
  {
    CSystemLocator here(score, 0);
    // Measures pass through ToDisplayMeasure on the way to the dialog and FromDisplayMeasure on
    // the way back, so the user sees display numbers while the search uses the score's own.
    request.measure = score->ToDisplayMeasure(std::max(here.measure, 1));
    request.firstMeasure = score->ToDisplayMeasure(1);
    request.lastMeasure = score->ToDisplayMeasure(LastMeasureOfRowPart(score, 0));
  }
  if (!RunGoToRequest(request, ShellFrame().MainWindow())) return;
  ScoreEditAftercare().ClearSelection(*score);
  // A new window asked for takes the next free row and shows the target.
  CEMFView* shown = this;
  if (request.newWindow && request.newWindowAllowed && doc->m_nExtraViews < 2)
    if (CEMFView* opened = OpenWindowOnDocument(doc)) shown = opened;
  int part = request.part - 1, page = 0;
  // Target 2 is a measure, 0 a part, and the remaining case a page within a part.
  if (request.target == 2) {
    // The measure's system on row 0, shown at its barline when the staff has one.
    const int measure = score->FromDisplayMeasure(request.measure);
    CSystemLocator locator(score, 0);
    // The search covers the part row 0 is in. When the measure is not found, the row and scroll
    // position stay as they are.
    if (locator.FindMeasure(measure, CursorGetPartIndex(header, 0), 0, 0) >= 0) {
      locator.Seat();
      POINT point{0, 0};
      int x = -1;
      // Stops at the first match, as x then is no longer negative. The stored measure number can
      // carry a sign, so its absolute value is compared.
      ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "barl") && std::abs(static_cast<int16_t>(GetU16(rec, barline::kMeasure))) == measure)
          x = GetU16(rec, barline::kX);
        return x < 0;
      });
      RECT staff{}, spacing{};
      // Without a matching barline or staff spacing the point stays 0, 0 and the system's page is
      // shown from its corner.
      if (x >= 0 && GetStaffSpacing(*score, 0, &staff, &spacing)) point = POINT{x, spacing.top};
      shown->ShowPagePoint(point);
    }
    return;
  }
  if (request.target == 0) {
    part = std::clamp(part, 0, std::max(request.partCount - 1, 0));
  } else {
    part = request.part - 1;
    page = std::max(request.page - 1, 0);
  }
  // What cannot be entered leaves the row where the last step that worked put it.
  CursorReset(header, 0);
  if (CursorEnterPart(header, 0, part) > 0) {
    // A page number past the part's end falls back to the part's first page: page 9 of a 6-page
    // part opens page 1. A part that cannot be entered falls back to the first page of the score.
    if (page < CursorGetPageCount(header, 0)) EnterPageOf(header, 0, part, page, 0, 0);
    else EnterPageOf(header, 0, part, 0, 0, 0);
  } else {
    EnterPageOf(header, 0, 0, 0, 0, 0);
  }
  shown->ShowPagePoint(POINT{0, 0});
}

CEMFView* CEMFView::OpenWindowOnDocument(CEMFDoc* doc) {
  DocTemplate* docTemplate = doc->GetDocTemplate();
  MdiChildFrame* frame = docTemplate ? docTemplate->CreateNewFrame(doc) : nullptr;
  if (!frame) return nullptr;
  // The frame gets its initial update before it is asked for its active view. A null result, from
  // here or from the cast, makes OnViewGoTo show the target in the current window.
  docTemplate->InitialUpdateFrame(frame, doc, true);
  return dynamic_cast<CEMFView*>(frame->GetActiveView());
}

// ---- Full pages and back ----

namespace {
// The main frame's bar layouts of the score windows and of the print preview; Esc's command.
constexpr int kScoreWorkspace = 1, kPreviewWorkspace = 4;
constexpr unsigned kCmdEscape = 2;
}  // namespace

// Saves zoom, mode and split height in preview_, then changes them for the full-page display.
// OnMainView reads them back, so a setting changed here needs its counterpart there.
void CEMFView::OnFilePrintPreview() {
  CEMFView* partner = Partner();
  // The image pane is the one removed below, so the command has to run on the score pane.
  if (IsImagePane() && partner != this) {
    partner->OnFilePrintPreview();
    return;
  }
  if (!preview_) preview_ = std::make_unique<PreviewState>();
  if (partner != this) {
    // The height must be read before the splitter removes the pane; partner must not be used after
    // that.
    preview_->imagePaneHeight = partner->height();
    if (CEMFSplitter* splitter = Splitter()) splitter->DeleteView(0);
  }
  // Saved before the commands below change both values.
  preview_->zoomIndex = zoomIndex_;
  preview_->displayMode = displayMode_;
  // The print preview's own bars (workspace 4).
  if (MainFrameBase* main = qobject_cast<MainFrameBase*>(window())) main->SwitchWorkspace(kPreviewWorkspace, false);
  OnTrueScrolling(kCmdScrollingHorizontal);
  if (MdiChildFrame* frame = GetParentFrame()) frame->showMaximized();
  // Queued, so the zoom runs from the event loop after this method has returned and the window has
  // been told to maximize. With this as context, Qt drops the call if the view is destroyed first.
  QMetaObject::invokeMethod(this, [this] { OnViewZoom(kCmdZoom16); }, Qt::QueuedConnection);
  preview_->showActiveStaff = (theScoreViewSettings.flags & kNavShowActiveStaff) ? 1 : 0;
  if (preview_->showActiveStaff) {
    QMetaObject::invokeMethod(this, [this] {
      if (MdiChildFrame* frame = GetParentFrame()) DispatchCommand(*frame, kCmdShowActiveStaff);
      else DispatchCommand(*this, kCmdShowActiveStaff);
    }, Qt::QueuedConnection);
  }
  // The pages are looked at, not edited: the Hand moves them.
  thePaletteManager.SetFlags(palette::editModeMask, palette::kHand);
  thePaletteManager.RefreshCursor(0);
}

bool CEMFView::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  // While preview_ exists, Esc is routed as the main view command, in whichever pass it arrives.
  // Without it the id goes on unchanged.
  if (id == kCmdEscape && preview_) id = kCmdMainView;
  return View::OnCmdMsg(id, pass, ui);
}

void CEMFView::OnMainView() {
  // The score's bars again; the preview's bars give way only when asked to.
  if (MainFrameBase* main = qobject_cast<MainFrameBase*>(window())) main->SwitchWorkspace(kScoreWorkspace, true);
  if (!preview_) return;
  // Copied and cleared before anything is restored, so Esc stops meaning the main view and the
  // calls below run without preview state.
  const PreviewState state = *preview_;
  preview_.reset();
  // A window that was not split when the full pages began is not split now.
  if (state.imagePaneHeight > 0)
    if (CEMFSplitter* splitter = Splitter()) splitter->SplitRow(state.imagePaneHeight);
  SetZoom(state.zoomIndex, nullptr, nullptr);
  // Off relies on its toggle here: from the horizontal layout it leads to mode 0. A saved mode 2
  // needs no command.
  if (state.displayMode == 0) OnTrueScrolling(kCmdScrollingOff);
  else if (state.displayMode == 1) OnTrueScrolling(kCmdScrollingVertical);
  if (state.showActiveStaff) {
    if (MdiChildFrame* frame = GetParentFrame()) DispatchCommand(*frame, kCmdShowActiveStaff);
    else DispatchCommand(*this, kCmdShowActiveStaff);
  }
}

// ---- Painting the continuous layouts ----

CEMFView::StripPiece CEMFView::PieceOfStrip(const RECT& paint, int position, int length, int cross,
                                            int across) const {
  // A strip is one page with half a gap on either side along the scrolling direction. The result
  // holds the part of it to paint, in window and in page coordinates.
  const bool vertical = displayMode_ == 1;
  const int half = scale_.Scale(pageGap_ / 2);
  // The strip's length includes the gap, which is in unscaled units, so it is taken off before
  // scaling again.
  const int pageAlong = scale_.Scale(scale_.Unscale(length) - pageGap_);
  StripPiece strip;
  strip.width = vertical ? across : pageAlong;
  strip.height = vertical ? pageAlong : across;
  const int pageLeft = vertical ? cross : position + half, pageTop = vertical ? position + half : cross;
  strip.piece = paint;
  (vertical ? strip.piece.top : strip.piece.left) = std::max(vertical ? paint.top : paint.left, position);
  (vertical ? strip.piece.bottom : strip.piece.right) = std::min(vertical ? paint.bottom : paint.right, position + length);
  const RECT& p = strip.piece;
  // At scale 1 with a gap of 20, a vertical strip at 1020 of length 1020 has its page at 1030.
  // Painting 900 to 1500 gives a piece of 1020 to 1500, or -10 to 470 on the page; values below 0
  // or past the page size are margin.
  strip.onPage = RECT{p.left - pageLeft, p.top - pageTop, p.right - pageLeft, p.bottom - pageTop};
  return strip;
}

void CEMFView::FillStripMargins(DrawContext& memory, const StripPiece& strip, const DcBrush& workspace) {
  const RECT& r = strip.onPage;
  // Whatever lies outside 0 to width and 0 to height is workspace. For a page 800 wide and a piece
  // reaching 900, the band from 800 to 900 is filled. The corners may be filled twice with the
  // same colour.
  if (r.top < 0) memory.FillRect(RECT{r.left, r.top, r.right, 0}, workspace);
  if (r.bottom > strip.height) memory.FillRect(RECT{r.left, strip.height, r.right, r.bottom}, workspace);
  if (r.right > strip.width) memory.FillRect(RECT{strip.width, r.top, r.right, r.bottom}, workspace);
  if (r.left < 0) memory.FillRect(RECT{r.left, r.top, 0, r.bottom}, workspace);
}

void CEMFView::PaintContinuous(DrawContext& dc) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  CCursorGuard guard(score, row_, false);
  const bool vertical = displayMode_ == 1;
  const int half = scale_.Scale(pageGap_ / 2);
  const RECT paint = paintRect_;
  const int paintStart = vertical ? paint.top : paint.left;
  const int paintEnd = vertical ? paint.bottom : paint.right;
  int position = 0, length = 0, cross = 0, across = 0;
  // Puts the row on the first page touching the painted area and returns its strip; NextStrip then
  // moves on from there.
  int found = FindStrip(vertical ? 0 : paint.left, vertical ? paint.top : 0, &position, &length, &cross, &across);

  if (DocumentHost().AppModeBits() & view_mode::kTempoOnly) {
    // The bit asks for one tempo-only pass and is cleared at once, so the next paint is a full
    // one. The tempo is drawn straight to dc, and only if the strip found is the first page of the
    // first part.
    DocumentHost().AppModeBits() &= ~view_mode::kTempoOnly;
    if (found && CursorGetPartIndex(header, row_) == 0 && CursorGetPageIndex(header, row_) == 0 &&
        CursorEnterSystem(header, row_, 0) > 0 && CursorEnterStaff(header, row_, 0) > 0)
      score->DrawScoreTempo(row_, &dc, &scale_, vertical ? cross : position + half, vertical ? position + half : cross);
    return;
  }
  if (!found) {
    dc.FillRect(paint, NavBrush(kWorkspaceColor));
    return;
  }
  const QSize client = ClientSize();
  // Large enough for the window and for the painted area, so each piece fits with its corner at 0,
  // 0.
  QImage* image = GetOffscreenImage(std::max(client.width(), paint.right - paint.left),
                                    std::max(client.height(), paint.bottom - paint.top));
  if (!image) return;
  int stripEnd = position;
  while (found && position < paintEnd) {
    const StripPiece strip = PieceOfStrip(paint, position, length, cross, across);
    const int width = strip.width, height = strip.height;
    const RECT& piece = strip.piece;
    const RECT& onPage = strip.onPage;
    {
      DrawContext memory(image);
      // Page coordinates stay valid for drawing while the piece's corner falls on pixel 0, 0. With
      // onPage.top at -10, the page's top edge lands on pixel row 10.
      memory.SetViewportOrg(-onPage.left, -onPage.top);
      memory.FillRect(onPage, NavBrush(theScoreViewSettings.scorePaneBackground));
      FillStripMargins(memory, strip, NavBrush(kWorkspaceColor));
      InvertCursorLedgerLines(nullptr, nullptr, nullptr, 0, 0);
      const uint16_t flags = theScoreViewSettings.flags;
      // The flag is switched off in the shared settings just for DrawPage and must be put back
      // right after, or it would stay off for other users of the settings.
      theScoreViewSettings.flags = static_cast<uint16_t>(flags & ~kNavPrintInBlack);
      // The controller panes of this piece stand where the piece is shown in the window.
      const QPoint origin = GetPageOrigin();
      score->SetPageOrigin(piece.left - onPage.left - origin.x(), piece.top - onPage.top - origin.y());
      score->DrawPage(row_, &memory, &scale_, overlayMode_);
      theScoreViewSettings.flags = flags;
      if (pageMargin_ > 0) {
        memory.MoveTo(0, 0);
        memory.LineTo(width, 0);
        memory.LineTo(width, height);
        memory.LineTo(0, height);
        memory.LineTo(0, 0);
      }
      if (pageMargin_ > 1) {
        const DcBrush black(RGB(0, 0, 0));
        // A shadow right of and below the page, shifted by the margin: with a margin of 4 and a
        // width of 800 it covers x 801 to 804 and starts 4 down.
        memory.FillRect(RECT{width + 1, pageMargin_, width + pageMargin_, pageMargin_ + height}, black);
        memory.FillRect(RECT{pageMargin_, height + 1, pageMargin_ + width, height + pageMargin_}, black);
      }
    }
    // The memory context has gone out of scope by now, so drawing on the image has ended before it
    // is copied to the window.
    dc.SetDIBitsToDevice(piece.left, piece.top, *image,
                         QRect(0, 0, piece.right - piece.left, piece.bottom - piece.top));
    // Kept before NextStrip changes position, because the fill below needs the end of the last
    // page drawn.
    stripEnd = position + length;
    found = NextStrip(&position, &length, &cross, &across);
  }
  // Applies when the pages ran out before the painted area did; the remainder becomes workspace.
  if (!found && stripEnd < paintEnd) {
    RECT rest = paint;
    (vertical ? rest.top : rest.left) = std::max(stripEnd, paintStart);
    dc.FillRect(rest, NavBrush(kWorkspaceColor));
  }
  const RECT& band = trackerRect_;
  // Drawn last, or the page pieces would cover the band. An empty rectangle is skipped.
  if ((thePaletteManager.GetFlags() & kNavAreaSelection) && band.right > band.left && band.bottom > band.top)
    DrawBand(dc, band, &paintRect_);
}
