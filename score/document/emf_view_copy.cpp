// Edit/Copy in the score view: the selected text of an in-place edit, the selected score objects
// as score data, or a black-and-white picture of the area band for other programs.
#include <QBuffer>
#include <QImage>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/clipboard.h"
#include "platform/ui/draw_context.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

namespace {

// Handles Edit/Copy by trying three sources in a fixed order, the first match ending the call: an
// active text edit, then a selected part or objects, then the area band. For a picture, display
// mode 0 draws the whole page and cuts the band out, while the other modes paint only the band's
// rectangle through the view's own paint. Both paths borrow shared state (the view flags, the
// row's cursor, the view's scale and rectangles). The result is reduced to two colours and handed
// over as PNG.
constexpr uint16_t kCopyAtZoom = 0x8000, kShowActiveStaffFlag = 0x40, kPrintInBlackFlag = 0x200;

// A picture in 1 bit per pixel: palette entry 0 black, entry 1 white.
QImage ToMonochrome(const QImage& picture) {
  QImage mono(picture.size(), QImage::Format_Mono);
  if (mono.isNull()) return mono;
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // RGB32 stores each pixel as one QRgb, which the cast of the scan line below relies on.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    // The threshold works on weighted grey: pure red gives 87 and turns black, yellow gives 215
    // and turns white.
    for (int x = 0; x < rgb.width(); ++x) mono.setPixel(x, y, qGray(line[x]) < 128 ? 0 : 1);
  }
  return mono;
}

// The page drawing's flags without Show Active Staff and Print in Black, restored afterwards.
class PictureFlags {
 public:
  PictureFlags() : saved_(theScoreViewSettings.flags) {
    theScoreViewSettings.flags = static_cast<uint16_t>(saved_ & ~(kShowActiveStaffFlag | kPrintInBlackFlag));
  }
  ~PictureFlags() { theScoreViewSettings.flags = saved_; }
  // A copy would write the saved flags back a second time, when it is destroyed.
  PictureFlags(const PictureFlags&) = delete;
  PictureFlags& operator=(const PictureFlags&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace

void CEMFView::OnEditCopy() {
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  if (!score || !doc || !score->GetHeader()) return;
  if (score->textEditor.IsOpen() && score->Editor().IsEditing()) {
    score->Editor().CopySelection();
    return;
  }
  if (score->IsPartSelected(row_) || score->selectionCount != 0) {
    doc->OnEditCopyScore();
    RECT cleared{};
    // The rectangle returned in cleared is not needed, because the whole view is repainted.
    score->ClearSelection(row_, &cleared);
    RepaintAll(nullptr, view_hint::kRepaint);
    return;
  }

  ScoreHeader* header = score->GetHeader();
  const bool atZoom = (theScoreViewSettings.flags & kCopyAtZoom) != 0;
  const RECT band = trackerRect_;
  const BlockCursor saved = *CursorRow(header, row_);
  QImage picture;
  if (displayMode_ == 0) {
    const uint8_t* format = CursorGetPageFormat(header, row_);
    if (!format) return;
    RECT page{0, 0, GetU16(format, page_format::kWidth), GetU16(format, page_format::kHeight)};
    if (atZoom) page = scale_.ScaleRect(page);
    QImage drawn(std::max<int>(page.right, 1), std::max<int>(page.bottom, 1), QImage::Format_RGB32);
    if (drawn.isNull()) return;
    drawn.fill(Qt::white);
    {
      const CScaleRatio identity{100, 100};
      PictureFlags flags;
      DrawContext dc(&drawn);
      score->DrawPage(row_, &dc, atZoom ? &scale_ : &identity, 0);
    }
    // The band is in zoomed units, so a page drawn at 100% needs it scaled back: at double size,
    // 200 to 600 becomes 100 to 300.
    RECT area = atZoom ? band : scale_.UnscaleRect(band);
    // QImage::copy fills whatever lies outside the source with zero pixels, which would come out
    // black, so the area is clipped to the page.
    area.left = std::max<int>(area.left, 0);
    area.top = std::max<int>(area.top, 0);
    area.right = std::min<int>(area.right, drawn.width());
    area.bottom = std::min<int>(area.bottom, drawn.height());
    if (area.right <= area.left || area.bottom <= area.top) return;
    picture = drawn.copy(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
  } else {
    RECT paint = atZoom ? band : scale_.UnscaleRect(band);
    const int width = paint.right - paint.left, height = paint.bottom - paint.top;
    if (width <= 0 || height <= 0) return;
    QImage drawn(width, height, QImage::Format_RGB32);
    if (drawn.isNull()) return;
    drawn.fill(Qt::white);
    const CScaleRatio scale = scale_;
    const RECT previousPaint = paintRect_;
    // PaintPages takes no scale argument, unlike DrawPage, so the member itself is switched and
    // put back afterwards.
    if (!atZoom) scale_ = CScaleRatio{100, 100};
    trackerRect_ = RECT{};
    {
      PictureFlags flags;
      DrawContext dc(&drawn);
      // Moves the band's corner to pixel 0,0: with paint.left at 120, x 150 lands on column 30.
      dc.SetViewportOrg(-paint.left, -paint.top);
      paintRect_ = paint;
      PaintPages(dc);
    }
    scale_ = scale;
    paintRect_ = previousPaint;
    trackerRect_ = band;
    *CursorRow(header, row_) = saved;
    picture = std::move(drawn);
  }
  *CursorRow(header, row_) = saved;

  const QImage mono = ToMonochrome(picture);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (mono.isNull() || !mono.save(&buffer, "PNG")) return;
  if (!Clipboard().SetData(QStringLiteral("image/png"), png)) return;
  // The band is dropped only once the clipboard has accepted the picture; after a failure it stays
  // for another attempt.
  trackerRect_ = RECT{};
  tracker_.SetRect(RECT{});
  RepaintAll(nullptr, view_hint::kRepaint);
  thePaletteManager.RestoreSavedMode();
  thePaletteManager.RefreshCursor(0);
}
