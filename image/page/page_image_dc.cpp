/*
 * Lets ordinary painter drawing change rows of a bilevel or 8-bit page by way of an 8-bit grey
 * copy. Attach turns the band's pixels into grey levels through the page's palette, and Detach
 * maps each grey back to the nearest palette index and writes it over the page's row. Nothing
 * reaches the page until Detach, which a new Attach and the destructor also run. The page must
 * therefore outlive the attachment and keep its size meanwhile.
 */
#include "image/page/page_image_dc.h"

#include <algorithm>
#include <cstring>

#include "image/page/page_image.h"
#include "image/shear_rotation.h"
#include "platform/ui/draw_context.h"

namespace {

// The grey level of every palette entry, and for each grey level the entry nearest to it.
struct GreyPalette {
  int entries = 0;
  uint8_t grey[256] = {};
  uint8_t nearest[256] = {};
};

// Ties go to the lower index because the comparison is strict. With grey levels 0 and 255, level
// 127 gives index 0 and 128 gives index 1.
GreyPalette MakeGreyPalette(const ImageRecord* image) {
  GreyPalette p;
  BitmapInfoHeader* header = GetImageHeader(image);
  const int bits = GetImageBitCount(image);
  // Zero in a bitmap header means a full palette; the full count, 256 for 8 bits, is written into
  // the image's own header.
  if (header->biClrUsed == 0) header->biClrUsed = 1u << bits;
  p.entries = static_cast<int>(std::min<uint32_t>(header->biClrUsed, 1u << bits));
  const RgbQuad* palette = GetImagePalette(image);
  for (int i = 0; i < p.entries; ++i)
    p.grey[i] = static_cast<uint8_t>(qGray(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
  for (int g = 0; g < 256; ++g) {
    int best = 0;
    for (int i = 1; i < p.entries; ++i)
      if (std::abs(p.grey[i] - g) < std::abs(p.grey[best] - g)) best = i;
    p.nearest[g] = static_cast<uint8_t>(best);
  }
  return p;
}

}  // namespace

CPageImageDC::CPageImageDC() = default;

CPageImageDC::~CPageImageDC() { Detach(); }

int CPageImageDC::Attach(CPageImage* page, const RECT* rect) {
  Detach();
  if (!page || !page->GetBits() || !page->GetImage()) return 0;
  const ImageRecord* image = page->GetImage();
  const BitmapInfoHeader* header = GetImageHeader(image);
  const int bits = GetImageBitCount(image);
  if (header->biCompression != 0 || (bits != 1 && bits != 8)) return 0;
  const int width = GetImageWidth(image), height = GetImageHeight(image);
  RECT band{0, 0, width, height};
  if (rect) {
    // Only the rectangle's top and bottom choose the band. Its columns count just for the empty
    // test, since full rows are copied.
    const RECT normal{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                      std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    if (!IntersectRect(&band, normal, RECT{0, 0, width, height})) return 0;
  }
  if (IsRectEmpty(band)) return 0;
  const int rows = band.bottom - band.top;
  section_ = QImage(width, rows, QImage::Format_Grayscale8);
  if (section_.isNull()) return 0;
  const GreyPalette palette = MakeGreyPalette(image);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* from = GetImageRow(image, band.top + y);
    uchar* to = section_.scanLine(y);
    for (int x = 0; x < width; ++x)
      to[x] = palette.grey[bits == 1 ? GetBilevelPixel(from, x) : from[x]];
  }
  page_ = page;
  top_ = band.top;
  // Rows are stored bottom-up: the band's bytes start at its last picture row.
  imageBits_ = GetImageRow(image, band.bottom - 1);
  byteCount_ = size_t{image->stride} * rows;
  dc_ = std::make_unique<DrawContext>(&section_);
  dc_->Painter()->setRenderHint(QPainter::Antialiasing, false);
  // Shifts page rows to section rows: with a band from row 10, page row 12 is drawn on row 2.
  dc_->SetViewportOrg(0, -top_);
  return 1;
}

int CPageImageDC::Detach() {
  if (dc_ && page_ && page_->GetBits()) {
    // Ends the drawing on the section before its rows are read.
    dc_.reset();
    const ImageRecord* image = page_->GetImage();
    const int bits = GetImageBitCount(image);
    const int width = GetImageWidth(image);
    const GreyPalette palette = MakeGreyPalette(image);
    const int rows = section_.height();
    for (int y = 0; y < rows; ++y) {
      uint8_t* to = GetImageRow(image, top_ + y);
      const uchar* from = section_.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        const uint8_t index = palette.nearest[from[x]];
        if (bits == 8) to[x] = index;
        else if (index) SetBilevelPixel(to, x);
        else ClearBilevelPixel(to, x);
      }
    }
    page_->ImageChanged();
  }
  dc_.reset();
  section_ = QImage();
  imageBits_ = nullptr;
  byteCount_ = 0;
  page_ = nullptr;
  return 1;
}
