/*
 * Shows one page reduced to fit a widget and finds the rectangle of its inked content. The setters
 * clear the old picture and then pass the page down to Reduce for 1-bit images or to Qt's scaling
 * for deeper ones. Prepare sets the whole-number factor and thumbnail size that painting and
 * FindContentRect rely on. FindContentRect also needs the page copy that SetPageImage keeps on
 * request.
 */
#include "image/document/page_thumbnail.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/image_api.h"

namespace {

// Share of set bits of pixels [from, to) of a row.
double SetShare(const uint8_t* row, int from, int to) {
  if (to <= from) return 0;
  int set = 0;
  for (int x = from; x < to; ++x) set += GetBilevelPixel(row, x);
  return double(set) / (to - from);
}

// Nearly blank and nearly solid areas both fail, so a black scan border does not count as content.
// Of 800 pixels, 4 set ones are too few and 5 are enough.
bool Inked(double density) { return density > 0.005 && density < 0.995; }

// One bounds step on (left, top, right, bottom); false when the result is empty (the rectangle
// is then left as it was).
bool BoundsStep(const ImageRecord* image, RECT& r) {
  // Column strips of 8 pixels from the left edge.
  int firstStrip = -1, lastStrip = -1;
  for (int strip = 0; r.left + 8 * strip <= r.right; ++strip) {
    // The right edge is inclusive here. With left 0 and right 19 the third strip covers just
    // columns 16 to 19.
    const int from = r.left + 8 * strip, to = std::min(from + 8, static_cast<int>(r.right) + 1);
    int set = 0, count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* row = GetImageRow(image, y);
      for (int x = from; x < to; ++x) set += GetBilevelPixel(row, x);
      count += to - from;
    }
    if (count && Inked(double(set) / count)) {
      if (firstStrip < 0) firstStrip = strip;
      lastStrip = strip;
    }
  }
  // Rows: where the seventh consecutive inked row is reached, from the top and from the bottom.
  std::vector<bool> inked(static_cast<size_t>(std::max<int>(r.bottom, 0)), false);
  for (int y = r.top; y < r.bottom; ++y) inked[y] = Inked(SetShare(GetImageRow(image, y), r.left, r.right + 1));
  int top = -1, bottom = -1;
  // The edge is the seventh row of the run, not its first: ink starting at row 40 gives 46. Specks
  // less than seven rows high are passed over.
  for (int y = r.top, run = 0; y < r.bottom && top < 0; ++y) {
    run = inked[y] ? run + 1 : 0;
    if (run == 7) top = y;
  }
  for (int y = r.bottom - 1, run = 0; y > r.top && bottom < 0; --y) {
    run = inked[y] ? run + 1 : 0;
    if (run == 7) bottom = y;
  }
  if (firstStrip < 0 || top < 0 || bottom < 0 || top > bottom) return false;
  r = RECT{r.left + 8 * firstStrip, top, r.left + 8 * lastStrip, bottom};
  return true;
}

}  // namespace

PageThumbnail::PageThumbnail(QWidget* parent) : QWidget(parent) {}

// Starts from the whole-number quotients and goes up until both sides fit. A page of 2480 by 3508
// in 200 by 280 starts at 12, where the width is still 206, and ends at 13 with 190 by 269.
int PageThumbnail::ReductionFactor(int width, int height, int clientWidth, int clientHeight) {
  if (clientWidth <= 0 || clientHeight <= 0) return std::max(1, std::max(width, height));
  int factor = std::max({height / clientHeight, width / clientWidth, 1});
  while (width / factor > clientWidth || height / factor > clientHeight) ++factor;
  return factor;
}

QImage PageThumbnail::Render1Bit(const uint8_t* bits, int width, int height, int stride, int factor) {
  // Columns and rows left over after the last full block are dropped.
  const int tw = width / factor, th = height / factor;
  if (tw <= 0 || th <= 0) return {};
  std::vector<int> levels(static_cast<size_t>(tw) * th);
  int most = 0;
  for (int ty = 0; ty < th; ++ty) {
    std::vector<int> counts(tw, 0);
    for (int y = ty * factor; y < (ty + 1) * factor && y < height; ++y) {
      // The first stored row is the page's bottom row.
      const uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * stride;
      for (int x = 0; x < tw * factor; ++x)
        if (!GetBilevelPixel(row, x)) ++counts[x / factor];
    }
    for (int tx = 0; tx < tw; ++tx) {
      // The share of clear bits in the block on a scale to 255: with factor 4, 4 clear bits of 16
      // give 63.
      const int level = counts[tx] * 255 / (factor * factor);
      levels[static_cast<size_t>(ty) * tw + tx] = level;
      most = std::max(most, level);
    }
  }
  QImage picture(tw, th, QImage::Format_RGB32);
  for (int ty = 0; ty < th; ++ty) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(ty));
    for (int tx = 0; tx < tw; ++tx) {
      int grey = 255;
      // A page without clear bits stays white, and the division by `most` is avoided.
      if (most > 0) {
        const double x = 1.0 - double(levels[static_cast<size_t>(ty) * tw + tx]) / most;
        // The darkest block becomes black and the curve strengthens faint ones: at half of `most`,
        // x is 0.5 and the grey is 255 - 191 = 64, not 127.
        grey = 255 - static_cast<int>((1.0 - x * x) * 255);
      }
      line[tx] = qRgb(grey, grey, grey);
    }
  }
  return picture;
}

void PageThumbnail::Clear() {
  picture_ = QImage();
  hasPicture_ = false;
  update();
}

void PageThumbnail::Prepare(int width, int height) {
  sourceWidth_ = width;
  sourceHeight_ = height;
  // The factor comes from the widget's present size, so the widget should be sized before a page
  // is set.
  factor_ = ReductionFactor(width, height, this->width(), this->height());
  thumbWidth_ = width / factor_;
  thumbHeight_ = height / factor_;
}

bool PageThumbnail::Reduce(const ImageRecord* image) {
  if (!image || !image->bits || GetImageBitCount(image) != 1) return false;
  Prepare(GetImageWidth(image), GetImageHeight(image));
  picture_ = Render1Bit(image->bits, sourceWidth_, sourceHeight_, static_cast<int>(image->stride), factor_);
  hasPicture_ = !picture_.isNull();
  update();
  return hasPicture_;
}

int PageThumbnail::SetPage(const char* path, int page) {
  Clear();
  if (!path) return 0;
  CPageImage loaded;
  if (loaded.LoadPage(path, page, 0) != PAGE_OK) return 0;
  // The loaded page ends with this call; the picture made from it is independent, and no copy is
  // kept for FindContentRect.
  return SetPageImage(&loaded, false);
}

int PageThumbnail::SetPageImage(CPageImage* page, bool copy) {
  Clear();
  if (!page || !page->GetImage() || !page->GetBits()) return 0;
  if (copy) {
    if (pageCopy_.CopyFrom(*page) != PAGE_OK) return 0;
    pageCopy_.FitToWindow(this, nullptr, nullptr);
    holdsCopy_ = true;
  }
  return SetImageRecord(page->GetImage(), 0);
}

// One-bit records go straight to Reduce, which takes clear bits as ink, whereas SetImage inverts
// its one-bit images first.
int PageThumbnail::SetImageRecord(const ImageRecord* image, int /*flag*/) {
  Clear();
  if (!image || !image->bits) return 0;
  if (GetImageBitCount(image) == 1) return Reduce(image) ? 1 : 0;
  // Deeper pages are shown stretched.
  return SetImage(image);
}

int PageThumbnail::SetImage(const ImageRecord* image) {
  Clear();
  if (!image || !image->dib) return 0;
  if (GetImageBitCount(image) == 1) {
    // Library images keep black as set bits: the reduction counts clear bits.
    ImageRecord* inverted = ImgCrop(image, 0, 0, GetImageWidth(image), GetImageHeight(image));
    if (!inverted) return 0;
    ImgInvert(inverted);
    const bool shown = Reduce(inverted);
    ImgDelete(inverted);
    return shown ? 1 : 0;
  }
  const QImage full = RecordToQImage(image);
  if (full.isNull()) return 0;
  Prepare(full.width(), full.height());
  // A very narrow page can reduce to nothing: 10 by 3000 at factor 11 has width 0, and no picture
  // is shown.
  if (thumbWidth_ <= 0 || thumbHeight_ <= 0) return 0;
  picture_ = full.scaled(thumbWidth_, thumbHeight_, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .convertToFormat(QImage::Format_RGB32);
  hasPicture_ = true;
  update();
  return 1;
}

bool PageThumbnail::FindContentRect(RECT* out) {
  const ImageRecord* image = pageCopy_.GetImage();
  if (!out || !holdsCopy_ || !image || GetImageBitCount(image) != 1) return false;
  const int w = GetImageWidth(image), h = GetImageHeight(image);
  RECT r{0, 0, w - 1, h - 1};
  const RECT start = r;
  // A second pass can trim further, since the densities are measured over the smaller rectangle.
  // If the first changed nothing, it would find the same again.
  if (BoundsStep(image, r) && (r.left != start.left || r.top != start.top || r.right != start.right ||
                               r.bottom != start.bottom))
    BoundsStep(image, r);
  // The margin is 1/32 of the shorter side, 77 pixels for 2480 by 3508. The result is clamped to
  // the page and divided into thumbnail pixels: a left edge of 200 at factor 10 gives 12.
  const int m = std::min(w / 32, h / 32);
  const int f = std::max(factor_, 1);
  *out = RECT{std::max<int>(r.left - m, 0) / f, std::max<int>(r.top - m, 0) / f, std::min<int>(r.right + m, w - 1) / f,
              std::min<int>(r.bottom + m, h - 1) / f};
  return !IsRectEmpty(*out);
}

void PageThumbnail::SetSelected(bool selected) {
  selected_ = selected;
  update();
}

void PageThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  if (!hasPicture_) return;
  originX_ = (width() - thumbWidth_) / 2;
  originY_ = (height() - thumbHeight_) / 2;
  painter.drawImage(originX_, originY_, picture_);
  if (selected_) {
    // Shown as a negative.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    // This mode inverts what is already painted and ignores the fill colour, so just the rectangle
    // matters.
    painter.fillRect(QRect(originX_, originY_, thumbWidth_, thumbHeight_), Qt::black);
  }
}
