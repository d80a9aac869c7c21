// The editing tools of the image view.
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "image/document/image_doc.h"
#include "image/document/image_view.h"
#include "image/document/image_window_services.h"
#include "image/document/page_bitmap.h"
#include "image/image_api.h"

namespace {

// Each side moves inward by `by`: {10, 10, 30, 20} with 1 gives {11, 11, 29, 19}. A rectangle
// narrower than twice `by` comes out inverted, which IsEmptyRect reports as empty.
RECT Shrunk(const RECT& rect, int by) { return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by}; }

bool IsEmptyRect(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// There are two pens only: 0 draws black, and a non-zero COLORREF, even a dark one, draws white
// and so erases.
QColor PenQColor(COLORREF color) { return color ? QColor(Qt::white) : QColor(Qt::black); }

// The floating bitmap laid over a page bitmap at `at`: copied, or ANDed so both blacks stay.
void LayDown(QImage& target, const QImage& floating, QPoint at, bool transparent) {
  QPainter painter(&target);
  // With AND a white floating pixel (all bits set) leaves the target as it is and a black one
  // wins. Source mode replaces the target, white included.
  painter.setCompositionMode(transparent ? QPainter::RasterOp_SourceAndDestination : QPainter::CompositionMode_Source);
  painter.drawImage(at, floating);
}

}  // namespace

bool CImageView::SelectionCommandEnabled() const {
  const CImageDoc* doc = GetImageDocument();
  // The rectangle is normalized first because a drag up or to the left leaves right below left,
  // which would otherwise count as empty.
  return doc && doc->GetTool() == CImageDoc::kSelectionTool && !IsEmptyRect(NormalizedRect(tracker_.Rect()));
}

// The tracker's frame lies one view pixel outside the selected area, so `shrink` takes the frame
// off before the conversion. OnPaste and OnLButtonUp build their frames to match this.
RECT CImageView::SelectionImageRect(bool shrink) const {
  RECT view = NormalizedRect(tracker_.Rect());
  if (shrink) view = Shrunk(view, 1);
  return ViewToImageRect(view);
}

// Drops a floating selection without putting it on the page; CommitToPage is the path that keeps
// it. Without a document just the view's own state is reset.
void CImageView::ClearSelection() {
  floatingBitmap_ = QImage();
  floatingThresholded_ = false;
  if (CImageDoc* doc = GetImageDocument()) {
    ImageRecord* floating = doc->Floating();
    EmptyRect();
    if (floating) doc->DropFloating();
  } else {
    EmptyRect();
  }
  RemoveFeedback();
  area_->viewport()->update();
}

// Draws into pageBitmap_ itself, not over it at paint time. The selection, line and deskew tools
// rely on a second identical draw undoing the first, and feedbackDrawn_ records which of the two
// states the bitmap is in.
void CImageView::DrawFeedback(const RECT* clip) {
  CImageDoc* doc = GetImageDocument();
  if (!doc || pageBitmap_.isNull()) return;
  // Rounded up so that a thin pen stays visible at a small zoom: width 3 at 150% gives ceil(4.5) =
  // 5, and width 1 at 10% still gives 1.
  const int zoomedWidth = int(std::ceil(doc->PenWidth() * ZoomPercent() * 0.01));
  QPainter painter(&pageBitmap_);
  switch (doc->GetTool()) {
    case CImageDoc::kSelectionTool:
      tracker_.DrawFrame(painter, clip, false);
      feedbackDrawn_ = !feedbackDrawn_;
      break;
    case CImageDoc::kLineTool:
      // Black is inverted to all ones and XORed, so the line shows as the negative of what lies
      // under it and drawing it again restores the pixels.
      tracker_.DrawLine(painter, zoomedWidth, Qt::black, QPainter::RasterOp_NotSourceXorDestination);
      feedbackDrawn_ = !feedbackDrawn_;
      break;
    case CImageDoc::kBrushTool:
      // Brush paint is opaque and cannot be undone by a second draw, so the flag stays untouched
      // and RemoveFeedback has nothing to take back.
      tracker_.DrawLine(painter, zoomedWidth, PenQColor(doc->PenColor()), QPainter::CompositionMode_Source);
      break;
    case CImageDoc::kDeskewTool:
      // Inverted red is cyan, and cyan XORed onto white gives red, so the line looks red on paper
      // and cyan on black ink.
      tracker_.DrawLine(painter, 1, Qt::red, QPainter::RasterOp_NotSourceXorDestination);
      feedbackDrawn_ = !feedbackDrawn_;
      break;
    default: break;
  }
  painter.end();
  area_->viewport()->update();
}

// Must run while the tracker, the tool and the zoom are still those of the last draw; otherwise
// the second inversion hits other pixels and leaves both lines behind. Hence the order remove,
// move, draw in OnMouseMove.
void CImageView::RemoveFeedback() {
  if (feedbackDrawn_) DrawFeedback(nullptr);
}

// Makes the zoomed picture of the floating selection. Without `image` the selected area is lifted
// from the page, unless one floats already; with it, as when pasting, the given image is shown.
// Returns 0 on failure, and callers then start no drag.
int CImageView::RenderFloating(bool erase, const ImageRecord* image) {
  CImageDoc* doc = GetImageDocument();
  if (!doc) return 0;
  const RECT r = SelectionImageRect(true);
  if (!image) {
    if (!doc->Floating() && !doc->LiftRect(r.left, r.top, r.right, r.bottom)) return 0;
    image = doc->Floating();
  }
  const RECT view = ImageViewRect(image);
  // StretchPage answers an empty size with a null image, so a side that scales down to 0 is raised
  // to 1 to keep a tiny selection from failing.
  floatingBitmap_ = StretchPage(image, QRect(0, 0, GetImageWidth(image), GetImageHeight(image)),
                                QSize(std::max(1, view.right), std::max(1, view.bottom)));
  if (floatingBitmap_.isNull()) return 0;
  // Erasing comes last, so a failed lift or a failed rendering does not cost the page its pixels.
  if (erase) EraseRect(r);
  return 1;
}

// Whitens an area by way of the 1:1 bitmap. It takes no undo copy and sets no modified flag here:
// OnCut and OnDelete call SaveUndo before it and SetModifiedFlag after it.
int CImageView::EraseRect(const RECT& imageRect) {
  CImageDoc* doc = GetImageDocument();
  const ImageRecord* page = doc ? doc->GetCurrentPage() : nullptr;
  if (!page) return 0;
  QImage bitmap = PageToBitmap(page);
  if (bitmap.isNull()) return 0;
  {
    QPainter painter(&bitmap);
    // The image rectangle excludes its right and bottom edges, while a QRect built from two
    // corners includes them. {10, 10, 20, 15} therefore fills columns 10 to 19 and rows 10 to 14.
    painter.fillRect(QRect(QPoint(imageRect.left, imageRect.top), QPoint(imageRect.right - 1, imageRect.bottom - 1)),
                     Qt::white);
  }
  // The bitmap carries no resolution from the page, so it is read from the old header and handed
  // back with the pixels.
  const BitmapInfoHeader* header = GetImageHeader(page);
  const int ok = doc->BitmapToPage(doc->CurrentIndex(), bitmap, header->biXPelsPerMeter, header->biYPelsPerMeter);
  doc->UpdateAllViews(nullptr);
  return ok;
}

// Puts the result of the current tool on the page at image resolution: the floating selection, the
// line or the brush stroke. It reads the tracker, stroke_ and the floating state, so callers must
// reset those afterwards. Other tools return 0 and leave the page alone.
int CImageView::CommitToPage() {
  CImageDoc* doc = GetImageDocument();
  const ImageRecord* page = doc ? doc->GetCurrentPage() : nullptr;
  if (!page) return 0;
  QImage bitmap = PageToBitmap(page);
  if (bitmap.isNull()) return 0;
  const int tool = doc->GetTool();
  if (tool == CImageDoc::kSelectionTool && !floatingBitmap_.isNull() && doc->Floating()) {
    const RECT r = SelectionImageRect(true);
    const ImageRecord* floating = doc->Floating();
    ImageRecord* thresholded = nullptr;
    if (floatingThresholded_) {
      thresholded = ImgNewEmpty();
      // When the temporary record or the threshold fails, `floating` still points at the
      // document's image and is laid down unthresholded.
      if (thresholded && ThresholdImage(thresholded, floating, AutoThresholdLevel(floating)) == 0) floating = thresholded;
    }
    LayDown(bitmap, PageToBitmap(floating), QPoint(r.left, r.top), doc->SelectionMode() == CImageDoc::kTransparent);
    // `floating` may point at this temporary, so it has to live until LayDown has drawn it.
    ImgDelete(thresholded);
  } else if (tool == CImageDoc::kLineTool || tool == CImageDoc::kBrushTool) {
    QPainter painter(&bitmap);
    // Smoothed edges would bring in greys that the pen does not have, and a bilevel page would
    // then cut them at the middle value.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PenQColor(doc->PenColor()), doc->PenWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (tool == CImageDoc::kLineTool) {
      // The rectangle is left unnormalized because its corners are the line's two ends.
      // Normalizing a line from (10, 50) to (60, 20) would draw the other diagonal, (10, 20) to
      // (60, 50).
      const RECT& r = tracker_.Rect();
      painter.drawLine(ViewToImagePoint({r.left, r.top}), ViewToImagePoint({r.right, r.bottom}));
    } else if (stroke_.size() == 1) {
      painter.drawPoint(stroke_.front());
    } else if (!stroke_.empty()) {
      painter.drawPolyline(stroke_.data(), int(stroke_.size()));
    }
    stroke_.clear();
  } else {
    return 0;
  }
  const BitmapInfoHeader* header = GetImageHeader(page);
  const int ok = doc->BitmapToPage(doc->CurrentIndex(), bitmap, header->biXPelsPerMeter, header->biYPelsPerMeter);
  area_->viewport()->update();
  if (ok) doc->SetModifiedFlag(true);
  doc->UpdateAllViews(nullptr);
  return ok;
}

// Composes the page, the frame and the floating picture at paint time. pageBitmap_ is not changed,
// so moving the selection needs no more than a repaint.
void CImageView::DrawWithFloating(QPainter& painter) {
  painter.drawImage(QPoint(0, 0), pageBitmap_);
  const RECT frame = NormalizedRect(tracker_.Rect());
  const QRect outer(QPoint(frame.left, frame.top), QPoint(frame.right - 1, frame.bottom - 1));
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  if (outer.isEmpty()) return;
  const CImageDoc* doc = GetImageDocument();
  const bool transparent = doc && doc->SelectionMode() == CImageDoc::kTransparent;
  QImage work(outer.size(), QImage::Format_RGB32);
  work.fill(Qt::white);
  {
    QPainter p(&work);
    // The page under the frame is copied in first so that LayDown has something to AND with.
    // Otherwise the ground stays white.
    if (transparent) p.drawImage(QPoint(0, 0), pageBitmap_, outer);
    p.setPen(Qt::black);
    // An outline covers one pixel more than the size passed, so a 10 pixel wide frame is drawn
    // with 9 and fills columns 0 to 9.
    p.drawRect(0, 0, outer.width() - 1, outer.height() - 1);
  }
  LayDown(work, floatingBitmap_.copy(QRect(QPoint(0, 0), inner.size())), QPoint(1, 1), transparent);
  painter.drawImage(outer.topLeft(), work);
}

// A press outside commits a floating selection and starts a new one, a press inside lifts the area
// if needed and moves it, and a press on a handle resizes.
void CImageView::OnSelectionDown(QPoint p) {
  CImageDoc* doc = GetImageDocument();
  const int h = tracker_.HitTest(p.x(), p.y());
  if (h == SelectionTracker::kOutside) {
    if (doc->Floating()) {
      CImageDoc::BusyState busy;
      // The commit must come before the resets below: it reads the floating bitmap, the threshold
      // flag, the tracker's rectangle and the document's floating image.
      CommitToPage();
      floatingBitmap_ = QImage();
      floatingThresholded_ = false;
      EmptyRect();
      doc->DropFloating();
      doc->UpdateAllViews(nullptr);
    }
    RemoveFeedback();
    tracker_.Begin(p.x(), p.y(), area_->viewport(), SelectionTracker::kOutside, 0);
    return;
  }
  if (h == SelectionTracker::kInside) {
    if (!doc->Floating()) {
      CImageDoc::BusyState busy;
      // The inverted frame must leave pageBitmap_ before the lift, since DrawWithFloating draws
      // its own frame and the old one would stay behind at the starting place.
      RemoveFeedback();
      // The place of the lift is kept so that OnMouseMove can show how far the selection has
      // moved.
      liftedX_ = NormalizedRect(tracker_.Rect()).left;
      liftedY_ = NormalizedRect(tracker_.Rect()).top;
      if (!RenderFloating(true, nullptr)) return;
    }
    tracker_.Begin(p.x(), p.y(), area_->viewport(), SelectionTracker::kInside, 0);
    return;
  }
  // A floating selection cannot be resized.
  if (doc->Floating()) return;
  tracker_.Begin(p.x(), p.y(), area_->viewport(), h, 0);
}

void CImageView::OnLButtonDown(QPoint client) {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !doc->GetCurrentPage()) return;
  area_->setFocus();
  const QPoint p = ToView(client);
  switch (doc->GetTool()) {
    case CImageDoc::kSelectionTool: OnSelectionDown(p); break;
    case CImageDoc::kLineTool:
    case CImageDoc::kDeskewTool:
      EmptyRect();
      tracker_.Begin(p.x(), p.y(), area_->viewport(), tracker_.HitTest(p.x(), p.y()), 0);
      DrawFeedback(nullptr);
      break;
    case CImageDoc::kBrushTool:
      EmptyRect();
      stroke_.clear();
      // Stroke points are kept in image coordinates, so scrolling during the stroke does not shift
      // the points already taken.
      stroke_.push_back(ViewToImagePoint(p));
      tracker_.Begin(p.x(), p.y(), area_->viewport(), SelectionTracker::kSegment, 0);
      DrawFeedback(nullptr);
      break;
    case CImageDoc::kZoomTool:
      // No step up is taken from index 11 on; the right button likewise takes no step down below
      // index 2.
      if (zoomIndex_ <= 10) ZoomStep(1);
      break;
    default: break;
  }
}

void CImageView::OnRButtonDown(QPoint client) {
  CImageDoc* doc = GetImageDocument();
  // While a drag holds the capture, a right press is ignored, so it cannot restart the tracker in
  // the middle of it.
  if (!doc || !doc->GetCurrentPage() || HasCapture()) return;
  const QPoint p = ToView(client);
  if (doc->GetTool() == CImageDoc::kZoomTool) {
    if (zoomIndex_ >= 2) ZoomStep(-1);
    return;
  }
  if (doc->GetTool() != CImageDoc::kSelectionTool) return;
  const int h = tracker_.HitTest(p.x(), p.y());
  if (h != SelectionTracker::kInside) {
    // Unlike the left button, a right press outside does not commit the floating selection.
    if (doc->Floating()) return;
  } else if (!doc->Floating()) {
    // The area is copied: it stays on the page as well.
    CImageDoc::BusyState busy;
    liftedX_ = NormalizedRect(tracker_.Rect()).left;
    liftedY_ = NormalizedRect(tracker_.Rect()).top;
    RemoveFeedback();
    if (!RenderFloating(false, nullptr)) return;
  }
  if (h == SelectionTracker::kOutside) RemoveFeedback();
  tracker_.Begin(p.x(), p.y(), area_->viewport(), h, 0);
}

void CImageView::OnMouseMove(QPoint client, Qt::MouseButtons buttons) {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !doc->GetCurrentPage()) return;
  QPoint p = ToView(client);
  if (buttons == Qt::NoButton) {
    ShowPosition(ViewToImagePoint(p));
    return;
  }
  // Near a client edge the view scrolls toward it.
  const QSize size = area_->viewport()->size();
  const QPoint before = ScrollPosition();
  QPoint scroll = before;
  // The margin and the step are both 10 pixels, taken once per mouse move. In a viewport 400 wide,
  // x = 9 scrolls left and x = 390 scrolls right.
  if (client.x() < 10) scroll.rx() -= 10;
  else if (client.x() >= size.width() - 10) scroll.rx() += 10;
  if (client.y() < 10) scroll.ry() -= 10;
  else if (client.y() >= size.height() - 10) scroll.ry() += 10;
  if (scroll != before) {
    ScrollTo(scroll);
    // After scrolling, the same client point lies over another part of the page, so it is
    // converted again.
    p = ToView(client);
  }
  const bool left = buttons & Qt::LeftButton;
  switch (doc->GetTool()) {
    case CImageDoc::kSelectionTool:
      if (doc->Floating()) {
        // Mode 0 means no drag is under way. The button is not checked, because a copy made with
        // the right button is moved here too.
        if (tracker_.Mode() == 0) break;
        tracker_.Move(p.x(), p.y());
        ShowPosition(ViewToImagePoint(p));
        const RECT r = NormalizedRect(tracker_.Rect());
        // The distance is converted without its sign, which is put back below. Moving from 100 to
        // 40 is 60 view pixels; where two view pixels make one image pixel, the pane shows -30.
        const QPoint moved = ViewToImagePoint({std::abs(r.left - liftedX_), std::abs(r.top - liftedY_)});
        ShowSize(r.left < liftedX_ ? -moved.x() : moved.x(), r.top < liftedY_ ? -moved.y() : moved.y(), false);
        area_->viewport()->update();
      } else if (left && tracker_.Mode() != 0) {
        RemoveFeedback();
        tracker_.Move(p.x(), p.y());
        DrawFeedback(nullptr);
        const RECT r = NormalizedRect(tracker_.Rect());
        if (!IsEmptyRect(r)) {
          const RECT image = ViewToImageRect(r);
          ShowPosition({image.left, image.top});
          ShowSize(image.right - image.left, image.bottom - image.top, false);
        }
      }
      break;
    case CImageDoc::kBrushTool:
      if (!left || tracker_.Mode() == 0) break;
      // The brush does not remove its feedback first: the pieces drawn so far add up to the
      // visible stroke.
      tracker_.Move(p.x(), p.y());
      DrawFeedback(nullptr);
      stroke_.push_back(ViewToImagePoint(p));
      break;
    case CImageDoc::kLineTool:
    case CImageDoc::kDeskewTool:
      if (!left || tracker_.Mode() == 0) break;
      RemoveFeedback();
      tracker_.Move(p.x(), p.y());
      DrawFeedback(nullptr);
      if (!tracker_.IsEmpty()) {
        const RECT& r = tracker_.Rect();
        ShowPosition(ViewToImagePoint({r.left, r.top}));
        const QPoint end = ViewToImagePoint(p);
        // For a line the pane gets the end point, marked by `true`; for a selection it gets width
        // and height.
        ShowSize(end.x(), end.y(), true);
      }
      break;
    default: break;
  }
}

void CImageView::OnLButtonUp(QPoint client) {
  (void)client;
  CImageDoc* doc = GetImageDocument();
  if (!doc || !HasCapture()) return;
  switch (doc->GetTool()) {
    case CImageDoc::kSelectionTool: {
      if (doc->Floating()) {
        // Releasing the button just ends the move. The selection keeps floating and reaches the
        // page on a later press outside it.
        tracker_.End(true);
        area_->viewport()->update();
        break;
      }
      RemoveFeedback();
      tracker_.End(true);
      const RECT page = ImageViewRect(doc->GetCurrentPage());
      RECT r = tracker_.Rect();
      // The frame may stand one pixel outside the page so that the whole page can be selected: on
      // a page of {0, 0, 800, 600} it reaches {-1, -1, 801, 601}, which shrinks back to the page.
      r.left = std::max(r.left, page.left - 1), r.top = std::max(r.top, page.top - 1);
      r.right = std::min(r.right, page.right + 1), r.bottom = std::min(r.bottom, page.bottom + 1);
      // A selection drawn wholly off the page is empty after the clipping and is dropped.
      if (IsEmptyRect(r)) {
        EmptyRect();
        break;
      }
      tracker_.SetRect(r);
      DrawFeedback(nullptr);
      ShowPosition(ViewToImagePoint({r.left, r.top}));
      break;
    }
    case CImageDoc::kLineTool: {
      RemoveFeedback();
      tracker_.End(false);
      CImageDoc::BusyState busy;
      // Without an undo copy the line is given up. EmptyRect has to wait until after the commit,
      // which takes the ends of the line from the tracker.
      if (doc->SaveUndo()) CommitToPage();
      EmptyRect();
      break;
    }
    case CImageDoc::kBrushTool: {
      tracker_.End(true);
      CImageDoc::BusyState busy;
      if (doc->SaveUndo()) CommitToPage();
      // CommitToPage may not have run, so the stroke is cleared and the views are refreshed here
      // as well, which takes rejected paint off the screen.
      stroke_.clear();
      EmptyRect();
      doc->UpdateAllViews(nullptr);
      break;
    }
    case CImageDoc::kDeskewTool: {
      RemoveFeedback();
      // Copied by value, because ending the drag and EmptyRect change the tracker before the line
      // is used.
      const RECT line = tracker_.Rect();
      tracker_.End(true);
      EmptyRect();
      doc->RotateByLine(line.left, line.top, line.right, line.bottom);
      break;
    }
    default: tracker_.End(true); break;
  }
}

void CImageView::OnRButtonUp(QPoint client) {
  (void)client;
  // A right release ends a move, while a drag of another mode that holds the capture goes on.
  if (!HasCapture() || tracker_.Mode() == SelectionTracker::kInside) {
    tracker_.End(true);
    area_->viewport()->update();
  }
}

Qt::CursorShape CImageView::CursorAt(QPoint client) const {
  const CImageDoc* doc = GetImageDocument();
  if (!doc) return Qt::ArrowCursor;
  const QPoint p = client + ScrollPosition();
  switch (doc->GetTool()) {
    case CImageDoc::kSelectionTool: {
      const int h = tracker_.HitTest(p.x(), p.y());
      // A floating selection cannot be resized, so the resize cursors are not offered.
      if (doc->Floating() && h != SelectionTracker::kInside) return Qt::ArrowCursor;
      // Indexed by the hit-test code, so the order must follow the tracker's codes; a code outside
      // 0 to 9 gives the arrow.
      static constexpr Qt::CursorShape kShapes[] = {Qt::ArrowCursor,    Qt::SizeAllCursor,  Qt::SizeHorCursor,
                                                    Qt::SizeHorCursor,  Qt::SizeVerCursor,  Qt::SizeVerCursor,
                                                    Qt::SizeFDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                    Qt::SizeBDiagCursor};
      return h >= 0 && h < 10 ? kShapes[h] : Qt::ArrowCursor;
    }
    case CImageDoc::kZoomTool: return Qt::PointingHandCursor;
    case CImageDoc::kLineTool:
    case CImageDoc::kBrushTool:
    case CImageDoc::kDeskewTool: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
  }
}

void CImageView::OnCrop() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !SelectionCommandEnabled()) return;
  CImageDoc::BusyState busy;
  tracker_.End(true);
  // Read before EmptyRect, which would take the rectangle away.
  const RECT r = SelectionImageRect(false);
  floatingBitmap_ = QImage();
  EmptyRect();
  // The flag is reset without a draw, so a later RemoveFeedback does not invert a frame that is
  // gone.
  feedbackDrawn_ = false;
  doc->CropToRect(r.left, r.top, r.right, r.bottom, true);
}

void CImageView::OnCopy() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !SelectionCommandEnabled()) return;
  CImageDoc::BusyState busy;
  RemoveFeedback();
  tracker_.End(true);
  const RECT r = SelectionImageRect(false);
  doc->CopyRectToClipboard(r.left, r.top, r.right, r.bottom);
  // The frame goes back after the copy, except for a floating selection, whose frame
  // DrawWithFloating paints.
  if (!doc->Floating()) DrawFeedback(nullptr);
}

void CImageView::OnCut() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !SelectionCommandEnabled()) return;
  CImageDoc::BusyState busy;
  tracker_.End(true);
  RemoveFeedback();
  const RECT r = SelectionImageRect(false);
  // A floating selection is separate from the page, so cutting it copies and drops it without
  // erasing. Otherwise the page is changed, and without an undo copy nothing is copied or erased.
  if (doc->Floating()) {
    doc->CopyRectToClipboard(r.left, r.top, r.right, r.bottom);
    floatingBitmap_ = QImage();
    EmptyRect();
    doc->DropFloating();
  } else if (doc->SaveUndo()) {
    doc->CopyRectToClipboard(r.left, r.top, r.right, r.bottom);
    EraseRect(SelectionImageRect(true));
  }
  EmptyRect();
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(nullptr);
}

void CImageView::OnDelete() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || tracker_.IsEmpty()) return;
  CImageDoc::BusyState busy;
  tracker_.End(true);
  RemoveFeedback();
  if (doc->Floating()) {
    floatingBitmap_ = QImage();
    EmptyRect();
    doc->DropFloating();
  } else if (!tracker_.IsEmpty() && doc->SaveUndo()) {
    // The area comes from the tracker, so the erase has to precede EmptyRect.
    EraseRect(SelectionImageRect(true));
  }
  EmptyRect();
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(nullptr);
}

void CImageView::OnPaste() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || !doc->GetCurrentPage()) return;
  CImageDoc::BusyState busy;
  if (!tracker_.IsEmpty() && !doc->Floating()) RemoveFeedback();
  tracker_.End(false);
  EmptyRect();
  floatingBitmap_ = QImage();
  // The undo copy comes first; if it fails, the clipboard is not read.
  if (!doc->SaveUndo() || !doc->PasteFromClipboard()) {
    doc->UpdateAllViews(nullptr);
    return;
  }
  const RECT size = ImageViewRect(doc->Floating());
  const QPoint at = ScrollPosition();
  // The paste lands at the visible top left corner with the frame one pixel around it. At scroll
  // position (100, 40) a picture of 200 by 80 gets {99, 39, 301, 121}.
  tracker_.SetRect({at.x() - 1, at.y() - 1, at.x() + size.right + 1, at.y() + size.bottom + 1});
  // Passing the image skips the lift, and nothing is erased because the page keeps its pixels
  // until the commit.
  RenderFloating(false, doc->Floating());
  doc->UpdateAllViews(nullptr);
}

void CImageView::OnCancel() {
  tracker_.End(true);
  if (!tracker_.IsEmpty()) {
    // The frame is inverted back while the tracker still holds its rectangle.
    RemoveFeedback();
    EmptyRect();
  }
  // Points left here would otherwise remain after the stroke was given up.
  stroke_.clear();
  floatingThresholded_ = false;
  OnUpdate(nullptr, 0, nullptr);
}
