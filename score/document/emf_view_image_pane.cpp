// The image pane of a split score window: the scanned page images laid out like the score pane,
// a cache of three decoded pages with the least recently drawn one replaced, and the marker
// square that follows the mouse over the score pane.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "image/page/page_image.h"
#include "platform/ui/draw_context.h"
#include "platform/text.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "shell/shell_services.h"
#include "score/document/associate_images_dialog.h"
#include "score/document/score_view_links.h"
#include "score/model/block_cursor.h"
#include "score/model/score_removal.h"

namespace {

// Draws scanned pages beside the score and lets the user attach image files to pages. With
// displayMode_ 0, LoadImagePaneImage fills slot 0 and PaintImagePane only draws it; in the strip
// modes PaintImagePane walks the strips itself and loads pages into the three slots as it meets
// them. Loading goes through LoadSlotImage and then RenderPageImage, which sets zoom, position and
// colours ahead of the drawing. The slots are shared state: slotImages_ holds the pictures,
// imageKeys_ tells which page each one has and how recently it was drawn.
constexpr uint32_t kPaneFlagPageImages = 0x4;
constexpr int kMarkerPen = 2;

DcBrush PaneBrush(COLORREF color) { return DcBrush(color); }

// The wait cursor while a page image is read.
class PaneWaitCursor {
 public:
  PaneWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~PaneWaitCursor() { QApplication::restoreOverrideCursor(); }
  PaneWaitCursor(const PaneWaitCursor&) = delete;
  PaneWaitCursor& operator=(const PaneWaitCursor&) = delete;
};

bool PaneRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Creates the slot's image object on first use, so callers get a valid reference for slots 0 to 2;
// the index is not range-checked.
CPageImage& CEMFView::SlotImage(int slot) {
  auto& image = slotImages_[static_cast<size_t>(slot)];
  if (!image) image = std::make_unique<CPageImage>();
  return *image;
}

// Each slot has three numbers: part, page and age. Age -1 marks the slot free, 0 the page drawn
// last, 2 the one drawn longest ago. Only the keys are reset here; the image objects stay until
// the next load into their slot.
void CEMFView::FreeImageSlots() { imageKeys_ = {0, 0, -1, 0, 0, -1, 0, 0, -1}; }

int CEMFView::LoadSlotImage(int row, CPageImage& target) {
  CEMFDoc* doc = GetDoc();
  return doc ? doc->LoadPageImageForRow(row, target) : 0;
}

// Prepares a loaded image for drawing at the given percentage, with 1 as the lowest zoom. Window
// updates are off meanwhile and return to their former state, so a window that was already
// disabled stays so.
int CEMFView::RenderPageImage(CPageImage& image, QWidget* window, int percent) {
  const bool updates = window && window->updatesEnabled();
  if (window) window->setUpdatesEnabled(false);
  image.SetZoom(std::max(percent, 1));
  RECT rect{};
  image.GetDisplayRect(&rect);
  // Moves the zoomed rectangle to the origin with its size kept, so that image coordinates start
  // at 0,0 as the strip drawing expects.
  image.SetDisplayRect(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, 0, 0);
  int width = 0, height = 0, bits = 0;
  // Only two-colour images take the user's colours; deeper ones keep their own palette.
  if (image.GetInfo(&width, &height, &bits) == 0 && bits == 1) {
    image.SetPaletteEntry(0, theScoreViewSettings.extraColor);
    image.SetPaletteEntry(1, theScoreViewSettings.imagePaneBackground);
  }
  if (window) window->setUpdatesEnabled(updates);
  return 1;
}

int CEMFView::LoadImagePaneImage() {
  if (!(viewFlags_ & kPaneFlagPageImages)) return 0;
  CPageImage& slot = SlotImage(0);
  if (!LoadSlotImage(row_, slot)) {
    // A failed load drops the slot's earlier picture, so the pane does not go on showing another
    // page's image.
    slot.FreeImages();
    return 0;
  }
  return RenderPageImage(slot, Viewport(), kZoomTable[static_cast<size_t>(zoomIndex_)]);
}

void CEMFView::PaintImagePane(DrawContext& dc) {
  CEMFDoc* doc = GetDoc();
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  const DcBrush workspace = PaneBrush(kWorkspaceColor);
  const RECT paint = paintRect_;
  if (!doc || !header || !ViewLinks().HasImageForPage(*doc, row_)) {
    dc.FillRect(paint, workspace);
    return;
  }
  if (displayMode_ == 0) {
    dc.FillRect(paint, workspace);
    CPageImage& slot = SlotImage(0);
    if (slot.GetImage() && slot.GetImage()->dib) slot.Draw(dc, -1, true);
    return;
  }

  // The strip walk moves the row's cursor from page to page, and part and page are read back from
  // it below, so the guard is taken before FindStrip.
  CCursorGuard guard(score, row_, false);
  const bool vertical = displayMode_ == 1;
  const int paintStart = vertical ? paint.top : paint.left;
  const int paintEnd = vertical ? paint.bottom : paint.right;
  int position = 0, length = 0, cross = 0, across = 0;
  int found = FindStrip(vertical ? 0 : paint.left, vertical ? paint.top : 0, &position, &length, &cross, &across);
  if (!found) {
    dc.FillRect(paint, workspace);
    return;
  }
  const QSize client = ClientSize();
  // The buffer is at least as large as both the client area and the paint rectangle, so any piece
  // of a strip fits in it.
  QImage* image = GetOffscreenImage(std::max(client.width(), paint.right - paint.left),
                                    std::max(client.height(), paint.bottom - paint.top));
  if (!image) return;
  const int percent = kZoomTable[static_cast<size_t>(zoomIndex_)];
  int stripEnd = position;
  while (found && position < paintEnd) {
    const StripPiece strip = PieceOfStrip(paint, position, length, cross, across);
    const RECT& piece = strip.piece;
    int slot = -1;
    if (ViewLinks().HasImageForPage(*doc, row_)) {
      const int part = CursorGetPartIndex(header, row_), page = CursorGetPageIndex(header, row_);
      for (int i = 0; i < 3 && slot < 0; ++i)
        if (imageKeys_[3 * i + 2] != -1 && imageKeys_[3 * i] == part && imageKeys_[3 * i + 1] == page) slot = i;
      if (slot < 0) {
        // The used slots have ages counting up from 0 without gaps, so age 2 exists only when all
        // three are taken. A miss therefore takes a free slot if there is one and the oldest page
        // otherwise.
        for (int i = 0; i < 3 && slot < 0; ++i)
          if (imageKeys_[3 * i + 2] == -1 || imageKeys_[3 * i + 2] == 2) slot = i;
        if (slot < 0) slot = 0;
        PaneWaitCursor wait;
        CPageImage& target = SlotImage(slot);
        const bool loaded = (viewFlags_ & kPaneFlagPageImages) && LoadSlotImage(row_, target) &&
                            RenderPageImage(target, Viewport(), percent);
        if (loaded) {
          imageKeys_[3 * slot] = part;
          imageKeys_[3 * slot + 1] = page;
        } else {
          // A page whose image cannot be read frees its slot and shows the workspace.
          target.FreeImages();
          if (imageKeys_[3 * slot + 2] != -1) {
            const int age = imageKeys_[3 * slot + 2];
            // Pages older than the removed one move up by one, which keeps the ages free of gaps.
            for (int i = 0; i < 3; ++i)
              if (imageKeys_[3 * i + 2] > age) --imageKeys_[3 * i + 2];
          }
          imageKeys_[3 * slot + 2] = -1;
          slot = -1;
        }
      }
      if (slot >= 0) {
        // Makes this slot the newest and ages only the pages that were newer than it. With ages 1,
        // 0, 2, drawing slot 2 gives 2, 1, 0, while drawing slot 0 gives 0, 1, 2.
        const int old = imageKeys_[3 * slot + 2];
        for (int i = 0; i < 3; ++i)
          if (i != slot && imageKeys_[3 * i + 2] != -1 && (old == -1 || imageKeys_[3 * i + 2] < old))
            ++imageKeys_[3 * i + 2];
        imageKeys_[3 * slot + 2] = 0;
      }
    }
    if (slot < 0) {
      dc.FillRect(piece, workspace);
    } else {
      const RECT& onPage = strip.onPage;
      {
        // The inner block ends this context before the image is copied to the pane. The shifted
        // origin puts the strip's part of the page at 0,0 of the buffer: with onPage.left 300,
        // page column 300 lands in column 0, where the copy below starts reading.
        DrawContext memory(image);
        memory.SetViewportOrg(-onPage.left, -onPage.top);
        memory.FillRect(onPage, PaneBrush(theScoreViewSettings.imagePaneBackground));
        SlotImage(slot).Draw(memory, -1, true);
        FillStripMargins(memory, strip, workspace);
      }
      dc.SetDIBitsToDevice(piece.left, piece.top, *image, QRect(0, 0, piece.right - piece.left, piece.bottom - piece.top));
    }
    // The end is noted before NextStrip overwrites position and length.
    stripEnd = position + length;
    found = NextStrip(&position, &length, &cross, &across);
  }
  // Strips ran out before the paint area did. With painting up to 800 and a last strip at 500 of
  // length 200, the workspace fills 700 to 800. If the loop stopped at paintEnd instead, found is
  // still set and nothing is left to fill.
  if (!found && stripEnd < paintEnd) {
    RECT rest = paint;
    (vertical ? rest.top : rest.left) = std::max(stripEnd, paintStart);
    dc.FillRect(rest, workspace);
  }
}

// Takes page coordinates; a width or height of 0 or less removes the marker. Views that are not
// image panes ignore the call, so callers may send it to every view of the document.
void CEMFView::DrawImagePaneMarker(int x, int y, int width, int height) {
  if (!IsImagePane()) return;
  const RECT old = imageMarker_;
  imageMarker_ = width > 0 && height > 0 ? RECT{x, y, x + width, y + height} : RECT{};
  // The marker is drawn by the next paint; only its old and new outlines are repainted.
  const QPoint origin = GetPageOrigin();
  for (const RECT& r : {old, imageMarker_}) {
    if (PaneRectEmpty(r)) continue;
    // QRect corners are inclusive, hence the -1. A marker from 100 to 140 with the page origin at
    // 50 becomes 50 to 89 on the device, then 48 to 91 with the pen's allowance.
    const QRect device = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1))
                             .translated(-origin)
                             .adjusted(-kMarkerPen, -kMarkerPen, kMarkerPen, kMarkerPen);
    Viewport()->update(device);
  }
}

void CEMFView::PaintImagePaneMarker(DrawContext& dc) const {
  const RECT& r = imageMarker_;
  if (PaneRectEmpty(r)) return;
  const DcBrush black = PaneBrush(RGB(0, 0, 0));
  // Each bar is centred on its edge: for a left edge at 100 it covers 99 to 101. The bars also run
  // past the corners by the same amount, so the corners come out filled.
  const int p = kMarkerPen / 2;
  dc.FillRect(RECT{r.left - p, r.top - p, r.right + p, r.top + p}, black);
  dc.FillRect(RECT{r.left - p, r.bottom - p, r.right + p, r.bottom + p}, black);
  dc.FillRect(RECT{r.left - p, r.top - p, r.left + p, r.bottom + p}, black);
  dc.FillRect(RECT{r.right - p, r.top - p, r.right + p, r.bottom + p}, black);
}

void CEMFView::OnMouseLeave() {
  CEMFDoc* doc = GetDoc();
  if (!doc) return;
  for (View* view : doc->Views())
    if (auto* pane = qobject_cast<CEMFView*>(view)) pane->DrawImagePaneMarker(0, 0, 0, 0);
}

void CEMFView::OnViewAssociateImageFiles() {
  CEMFDoc* doc = GetDoc();
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!doc || !header) return;
  {
    CCursorGuard guard(score, row_, false);
    std::vector<ImageAssociation> list;
    const int parts = doc->FillImageAssociationList(&list);
    if (RunAssociateImages(list, parts, ShellFrame().MainWindow())) {
      for (const ImageAssociation& entry : list) {
        if (entry.pageCount == 0) continue;
        // Each entry starts from the top of the score, since entering a part and page depends on
        // where the cursor stands; an entry whose part or page cannot be entered is skipped.
        CursorReset(header, row_);
        if (CursorEnterPart(header, row_, entry.part) <= 0 || CursorEnterPage(header, row_, entry.page) <= 0) continue;
        uint8_t* text = PageGetText(header, row_);
        const std::string bytes = ToCp1252(entry.path);
        // A path that does not fit the page's text is not cut into another file's name.
        if (!text || bytes.size() > 255 || FromCp1252(bytes) != entry.path) continue;
        std::memcpy(text, bytes.data(), bytes.size());
        text[bytes.size()] = 0;
        PageSetNumberValue(header, row_, entry.imagePage);
        doc->SetModifiedFlag(true);
      }
    }
  }
  // Runs after a cancelled dialog too, and outside the block, once the cursor guard has ended.
  doc->CheckImageAssociations();
  // With both panes present a full update is enough; otherwise the window is split at half its
  // height, for example at 300 of 600.
  if (paneCount_ == 2) {
    doc->UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
  } else if (CEMFSplitter* splitter = Splitter()) {
    splitter->SplitRow(ClientSize().height() / 2);
  }
}
