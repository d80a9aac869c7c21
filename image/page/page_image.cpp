/*
 * Keeps one page image for viewing and editing and draws it at any zoom. Beside the page it holds
 * a reduced bilevel copy for zooms below 100 % and QImage versions of both for painting. Loading,
 * assigning and editing change the page and then call ImageChanged, which drops the cached picture
 * and rebuilds the reduced copy from the current display rectangle and zoom. The rectangles and
 * the zoom therefore have to be right before that call. Pixels stay in the page convention, where
 * a set bit is white, and are inverted only while the library saves them.
 */
#include "image/page/page_image.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/image_api.h"
#include "image/packed_dib.h"
#include "image/page/page_holder.h"
#include "platform/resources.h"
#include "platform/ui/draw_context.h"

namespace {

constexpr int kDisplayLevel = 20;

// Brings the image into the library convention for the life of the object, and back after.
class LibraryConvention {
 public:
  explicit LibraryConvention(ImageRecord* image) : image_(image) { ImgInvert(image_); }
  ~LibraryConvention() { ImgInvert(image_); }
  // Copying is ruled out because each object inverts once more on destruction; a copy would leave
  // the page negative.
  LibraryConvention(const LibraryConvention&) = delete;
  LibraryConvention& operator=(const LibraryConvention&) = delete;

 private:
  ImageRecord* image_;
};

void CopyTwoPaletteEntries(ImageRecord* to, const ImageRecord* from) {
  if (!to || !from || GetImageBitCount(to) > 8 || GetImageBitCount(from) > 8) return;
  std::memcpy(GetImagePalette(to), GetImagePalette(from), 2 * sizeof(RgbQuad));
}

// Used to find a missing or locked file before the slower reading of its pages starts.
bool FileOpens(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

}  // namespace

// Builds an independent QImage, so the record may change or be deleted afterwards. Depths other
// than 1, 4, 8 and 24 bits give a null image.
QImage RecordToQImage(const ImageRecord* record) {
  if (!record || !record->dib) return {};
  const int width = GetImageWidth(record);
  const int height = GetImageHeight(record);
  const int bits = GetImageBitCount(record);
  QImage::Format format;
  switch (bits) {
    case 1: format = QImage::Format_Mono; break;
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    default: return {};
  }
  QImage image(width, height, format);
  if (image.isNull()) return {};
  if (bits <= 8) {
    const BitmapInfoHeader* header = GetImageHeader(record);
    // A biClrUsed of 0 stands for the full palette of the depth, such as 16 entries at 4 bits. The
    // cap of 256 is the most an indexed QImage can hold.
    const int entries = static_cast<int>(std::min<uint32_t>(header->biClrUsed ? header->biClrUsed : 1u << bits, 256));
    const RgbQuad* palette = GetImagePalette(record);
    // At 1 and 4 bits a short palette is filled up with black to 2 or 16 entries, so that each
    // possible pixel value has a colour.
    QList<QRgb> table;
    for (int i = 0; i < entries; ++i) table << qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
    while (table.size() < (bits == 1 ? 2 : 16) && bits != 8) table << qRgb(0, 0, 0);
    image.setColorTable(table);
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = GetImageRow(record, y);
    uchar* to = image.scanLine(y);
    if (bits == 4) {
      // Two pixels share a byte, the left one in the high half: x = 4 takes the upper four bits of
      // byte 2 and x = 5 the lower four.
      for (int x = 0; x < width; ++x) to[x] = (from[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    } else {
      // The two row lengths can differ in their padding; copying the shorter one stays inside both
      // buffers.
      std::memcpy(to, from, std::min<size_t>(image.bytesPerLine(), record->stride));
    }
  }
  return image;
}

// The holder is the address of m_Image itself, so page functions such as RotatePage work directly
// on this object's page. It is no heap cell and must not go to FreePageHolder.
CPageImage::CPageImage() : m_Holder(&m_Image), m_RasterOp(SRCCOPY) {}

CPageImage::~CPageImage() {
  if (m_Image && m_Image->bits) {
    ImgDelete(m_DisplayImage);
    ImgDelete(m_Image);
  }
}

int CPageImage::Fail() { return m_Status = PAGE_FAILURE; }

int CPageImage::FreeImages() {
  ImgDelete(m_DisplayImage);
  ImgDelete(m_Image);
  m_DisplayImage = nullptr;
  m_Image = nullptr;
  ImageChanged();
  return m_Status = PAGE_OK;
}

// Must follow each change to pixels or palette. An edit in place keeps the bitmap's address, so
// FullQImage could not notice it unless the cache is cleared here.
void CPageImage::ImageChanged() {
  fullQImage_ = QImage();
  fullQImageDib_ = nullptr;
  RebuildDisplayImage();
}

int CPageImage::LoadPage(const char* path, int page, ThresholdLevelPrompt askLevel) {
  m_Status = PAGE_FAILURE;
  if (!path || !FileOpens(path)) {
    // The page held before stays.
    RebuildDisplayImage();
    return m_Status;
  }
  // Read into a temporary and swap only on success, so a failed load keeps the page.
  uint16_t readStatus = 0;
  ItemList* pages = ImgReadImageFile(path, askLevel, &readStatus);
  if (!pages) return m_Status = PAGE_UNREADABLE;
  const ImageRecord* wanted = GetListItem(pages, page - 1);
  // The list owns the page and is freed next, so a full-size crop serves as the copy to keep.
  ImageRecord* copy = wanted ? ImgCrop(wanted, 0, 0, GetImageWidth(wanted), GetImageHeight(wanted)) : nullptr;
  ImgFreeList(pages);
  if (!wanted) return m_Status = PAGE_NOT_IN_FILE;
  if (!copy) return m_Status;
  // The address of the local pointer serves as a temporary holder, which brings the copy into the
  // page convention before it replaces the current page.
  SetBilevelPalette(&copy, nullptr);
  ImgDelete(m_DisplayImage);
  ImgDelete(m_Image);
  m_DisplayImage = nullptr;
  m_Image = copy;
  // Comes before ImageChanged, because the reduced copy takes its size from the display rectangle
  // computed here.
  RecalcRects();
  m_Status = PAGE_OK;
  ImageChanged();
  return m_Status;
}

int CPageImage::SavePage(const char* path, int format, int pageIndex) {
  if (!HasImage() || !path) return Fail();
  int written;
  {
    // The inner block limits the inversion to the writing; the page is back in its own convention
    // before the status is set.
    const LibraryConvention library(m_Image);
    // Pages after the first are appended without touching the file's own pages; without a
    // readable TIFF file the page is written alone.
    written = pageIndex > 0 ? ImgAppendPage(path, m_Image, format) : IMG_FAILURE;
    // Only IMG_FAILURE from appending leads to a plain save. Any other error is kept and returned
    // as a failure, so the file is not written over after, say, a TIFF error.
    if (pageIndex <= 0 || written == IMG_FAILURE) written = ImgSave(path, m_Image, format);
  }
  return m_Status = written == IMG_OK ? PAGE_OK : PAGE_FAILURE;
}

int CPageImage::GetInfo(int* width, int* height, int* bitsPerPixel) {
  if (!HasImage()) return Fail();
  if (width) *width = GetImageWidth(m_Image);
  if (height) *height = GetImageHeight(m_Image);
  if (bitsPerPixel) *bitsPerPixel = GetImageBitCount(m_Image);
  return m_Status = PAGE_OK;
}

// Returns the bits per pixel and not a status. Without an image the size is 0 × 0 and the result
// 0; the status is left in m_Status.
int CPageImage::GetSizeAndDepth(SIZE* size) {
  int width = 0, height = 0, bits = 0;
  m_Status = GetInfo(&width, &height, &bits);
  if (size) *size = SIZE{width, height};
  return bits;
}

uint8_t* CPageImage::GetBitmapInfo() const { return m_Image ? m_Image->dib : nullptr; }
uint8_t* CPageImage::GetBits() const { return m_Image ? m_Image->bits : nullptr; }

bool CPageImage::IsPlainBilevel() const {
  return HasImage() && GetImageBitCount(m_Image) <= 1 && GetImageHeader(m_Image)->biCompression == 0;
}

int CPageImage::SetPaletteEntry(int index, COLORREF color) {
  if (m_Image && m_Image->bits && index >= 0 && GetImageBitCount(m_Image) <= 8 &&
      index < static_cast<int>(PaletteEntryCount(GetImageHeader(m_Image)))) {
    RgbQuad& entry = GetImagePalette(m_Image)[index];
    entry.rgbRed = GetRValue(color);
    entry.rgbGreen = GetGValue(color);
    entry.rgbBlue = GetBValue(color);
    entry.rgbReserved = static_cast<uint8_t>(color >> 24);
    ImageChanged();
  }
  return m_Status = PAGE_FAILURE;
}

int CPageImage::SetDrawColors(const uint8_t* foreground, const uint8_t* background, int mode) {
  // Colours are packed with red highest, the reverse of a COLORREF: the bytes 255, 128, 0 give
  // 0xFF8000. They are stored even when there is no image and the result is a failure.
  m_ForeColor = foreground ? (foreground[0] << 16 | foreground[1] << 8 | foreground[2]) : 0;
  m_BackColor = background ? (background[0] << 16 | background[1] << 8 | background[2]) : 0xFFFFFF;
  m_ColorMode = mode;
  return m_Status = HasImage() ? PAGE_OK : PAGE_FAILURE;
}

void CPageImage::SetDrawColors(int mode, int foreground, int background) {
  const uint8_t fore[3] = {uint8_t(foreground >> 16), uint8_t(foreground >> 8), uint8_t(foreground)};
  const uint8_t back[3] = {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)};
  // A value of -1 asks for the default, black for the foreground and white for the background. It
  // differs from white itself, which is 0xFFFFFF.
  SetDrawColors(foreground == -1 ? nullptr : fore, background == -1 ? nullptr : back, mode);
}

int CPageImage::GetDisplayRect(RECT* out) {
  if (!HasImage() || !out) return Fail();
  *out = m_DisplayRect;
  return m_Status = PAGE_OK;
}

int CPageImage::GetImageRect(RECT* out) {
  if (!HasImage() || !out) return Fail();
  *out = m_ImageRect;
  return m_Status = PAGE_OK;
}

int CPageImage::SetUserValue(int value) {
  m_UserValue = value;
  return 0;
}

// Keeps the top left corner of both rectangles and derives the other corner from the page size. At
// 25 % a page 2480 wide gets a display width of 620; fractions are cut off.
void CPageImage::RecalcRects() {
  const int width = HasImage() ? GetImageWidth(m_Image) : 0;
  const int height = HasImage() ? GetImageHeight(m_Image) : 0;
  m_ImageRect.right = m_ImageRect.left + width;
  m_ImageRect.bottom = m_ImageRect.top + height;
  m_DisplayRect.right = m_DisplayRect.left + width * m_Zoom / 100;
  m_DisplayRect.bottom = m_DisplayRect.top + height * m_Zoom / 100;
}

int CPageImage::SetDisplayRect(const RECT& rect, int dx, int dy) {
  if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0 || !HasImage()) return Fail();
  m_DisplayRect = rect;
  OffsetRect(&m_DisplayRect, dx, dy);
  // The zoom follows from the width alone, so a rectangle of other proportions stretches the
  // height: 620 across for a page 2480 wide gives 25. The offset moves the rectangle without
  // changing its size.
  m_Zoom = (rect.right - rect.left) * 100 / GetImageWidth(m_Image);
  RebuildDisplayImage();
  return m_Status = PAGE_OK;
}

int CPageImage::SetZoom(int zoom) {
  if (!HasImage()) return Fail();
  // The shortcut also requires a reduced copy. At 100 % and above none exists, so the work below
  // is repeated, but the rebuild then returns early.
  if (zoom == m_Zoom && m_DisplayImage) return m_Status = PAGE_OK;
  m_Zoom = zoom;
  m_DisplayRect.right = m_DisplayRect.left + GetImageWidth(m_Image) * zoom / 100;
  m_DisplayRect.bottom = m_DisplayRect.top + GetImageHeight(m_Image) * zoom / 100;
  RebuildDisplayImage();
  return m_Status = PAGE_OK;
}

int CPageImage::FitToWindow(const QSize& client, RECT* rect, int* zoom) {
  if (!HasImage() || client.width() <= 0 || client.height() <= 0) return Fail();
  const int64_t w = GetImageWidth(m_Image), h = GetImageHeight(m_Image);
  const int64_t cw = client.width(), ch = client.height();
  if (w <= 0 || h <= 0) return Fail();
  // Integer forms of the scale, so that the fitted side comes out whole.
  int64_t width, height, fitted, extent, scale1000, dx = 0, dy = 0;
  // Compares w / h with cw / ch by cross-multiplying, which needs no fractions. A 1000 × 2000 page
  // in a 500 × 500 window gives 500000 < 1000000, so the height becomes 500, the width 250, and dx
  // 125 centres it.
  if (w * ch < cw * h) {  // relatively taller than the client: fit the height
    height = ch;
    width = w * ch / h;
    dx = (cw * h - w * ch) / h / 2;  // truncated (cw − W × scale) / 2
    fitted = ch;
    extent = h;
    scale1000 = ch * 1000 / h;
  } else {
    width = cw;
    height = h * cw / w;
    dy = (ch * w - h * cw) / w / 2;
    fitted = cw;
    extent = w;
    scale1000 = cw * 1000 / w;
  }
  m_DisplayRect = RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  OffsetRect(&m_DisplayRect, static_cast<int32_t>(dx), static_cast<int32_t>(dy));
  if (rect) *rect = m_DisplayRect;
  // Rounds the percentage by its next digit, going up only above 5: a scale of 267 thousandths
  // gives 26 + 1 = 27, while 265 stays at 26.
  m_Zoom = static_cast<int>(fitted * 100 / extent + (scale1000 % 10 > 5 ? 1 : 0));
  if (zoom) *zoom = m_Zoom;
  RebuildDisplayImage();
  return m_Status = PAGE_OK;
}

int CPageImage::FitToWindow(const QWidget* window, RECT* rect, int* zoom) {
  if (!window) return Fail();
  return FitToWindow(window->rect().size(), rect, zoom);
}

void CPageImage::RebuildDisplayImage() {
  // The old copy is dropped first, so each early return below leaves no reduced copy, and Draw
  // then stretches the full page.
  ImgDelete(m_DisplayImage);
  m_DisplayImage = nullptr;
  displayQImage_ = QImage();
  // A reduced copy is made only for bilevel pages shown smaller than life; grey and colour pages
  // and larger zooms are stretched while drawing.
  if (!HasImage() || m_Zoom >= 100 || GetImageType(m_Image) != IMAGE_BILEVEL) return;
  const int width = m_DisplayRect.right - m_DisplayRect.left;
  const int height = m_DisplayRect.bottom - m_DisplayRect.top;
  if (width <= 0 || height <= 0) return;
  // In the page convention a set bit is white, so the library's reduction keeps a display pixel
  // white only when more than about 92 % of its block is white: thin black lines survive.
  m_DisplayImage = ImgResizeToBilevel(m_Image, width, height, kDisplayLevel);
  if (!m_DisplayImage) return;
  // The palette has to be in place before the conversion, because RecordToQImage takes the colour
  // table from the record.
  CopyTwoPaletteEntries(m_DisplayImage, m_Image);
  displayQImage_ = RecordToQImage(m_DisplayImage);
}

const QImage& CPageImage::FullQImage() {
  // Converts only when the bitmap address has changed or the cache was cleared, so repeated
  // painting reuses one picture. The caller must have made sure that a page is present.
  if (fullQImageDib_ != m_Image->dib || fullQImage_.isNull()) {
    fullQImage_ = RecordToQImage(m_Image);
    fullQImageDib_ = m_Image->dib;
  }
  return fullQImage_;
}

int CPageImage::Draw(DrawContext& dc, int zoom, bool clip) {
  if (!HasImage()) return Fail();
  const int width = GetImageWidth(m_Image), height = GetImageHeight(m_Image);
  // A zoom of -1 means the current display rectangle, and its two scales can differ slightly
  // because the sides were rounded separately. Any other value is a percentage for both
  // directions.
  const double scaleX = zoom == -1 ? double(m_DisplayRect.right - m_DisplayRect.left) / width : zoom / 100.0;
  const double scaleY = zoom == -1 ? double(m_DisplayRect.bottom - m_DisplayRect.top) / height : zoom / 100.0;
  const int effective = zoom == -1 ? m_Zoom : zoom;

  // The area to draw, in device units.
  RECT area;
  RECT origin;  // where the page's top left lands
  // On screen only the clip box is painted, relative to the display rectangle. When printing, the
  // whole page rectangle is scaled and used as the area.
  if (!dc.IsPrinting()) {
    dc.GetClipBox(&area);
    origin = m_DisplayRect;
  } else {
    area = RECT{static_cast<int32_t>(m_ImageRect.left * scaleX), static_cast<int32_t>(m_ImageRect.top * scaleY),
                static_cast<int32_t>(m_ImageRect.right * scaleX), static_cast<int32_t>(m_ImageRect.bottom * scaleY)};
    origin = area;
  }
  // Nothing to paint counts as success.
  if (IsRectEmpty(area)) return m_Status = PAGE_OK;

  // The copy may be missing after an earlier failed attempt, so it is tried once more; if there is
  // still none, the stretching branch draws the page.
  if (effective < 100 && !m_DisplayImage) RebuildDisplayImage();
  // Printing avoids the reduced copy, as it needs the page's full detail, and raster operations
  // other than plain copying are carried out by StretchDIBits.
  const bool useDisplay = m_DisplayImage && effective < 100 && m_RasterOp == SRCCOPY && !dc.IsPrinting();
  if (useDisplay) {
    CopyTwoPaletteEntries(m_DisplayImage, m_Image);
    // Rows one to one: device point p shows display pixel p − the display origin.
    QRect source(area.left - origin.left, area.top - origin.top, area.right - area.left, area.bottom - area.top);
    // Cuts the source to the pixels the copy has. With the display starting at 100 and a clip box
    // from 150 to 250, the source runs from 50 for 100 pixels and lands at 100 + 50 = 150.
    if (clip) source = source.intersected(displayQImage_.rect());
    if (!source.isEmpty())
      dc.SetDIBitsToDevice(origin.left + source.left(), origin.top + source.top(), displayQImage_, source);
    if (m_DisplayRect.left <= 0 && m_DisplayRect.top <= 0) {
      const DcBrush black(RGB(0, 0, 0));
      dc.FillRect(RECT{area.left - 1000, area.top, area.left, area.bottom}, black);
      dc.FillRect(RECT{area.left, area.top - 1000, area.right, area.top}, black);
    }
  } else {
    // The area stretched from the matching source rectangle.
    const QRect dest = ToQRect(area).intersected(
        QRect(origin.left, origin.top, static_cast<int>(width * scaleX + 0.5), static_cast<int>(height * scaleY + 0.5)));
    if (!dest.isEmpty()) {
      // Goes back from device units to page pixels, which usually gives fractions at the edges.
      const QRectF from((dest.left() - origin.left) / scaleX, (dest.top() - origin.top) / scaleY,
                        dest.width() / scaleX, dest.height() / scaleY);
      // Widens the source to whole page pixels, and the target is then computed from that source
      // so that the pixels keep their places. At scale 2, a start 3 units from the origin is pixel
      // 1.5; the source begins at 1 and the target at 2.
      const QRect source = from.toAlignedRect().intersected(QRect(0, 0, width, height));
      const QRect target(origin.left + static_cast<int>(source.left() * scaleX + 0.5),
                         origin.top + static_cast<int>(source.top() * scaleY + 0.5),
                         static_cast<int>(source.width() * scaleX + 0.5), static_cast<int>(source.height() * scaleY + 0.5));
      dc.StretchDIBits(target, FullQImage(), source, m_RasterOp);
    }
  }
  return m_Status = PAGE_OK;
}

int CPageImage::EraseOutside(DrawContext& dc, const DcBrush& brush, const QWidget* window) {
  if (!window) return 0;
  const QRect client = window->rect();
  const RECT c = FromQRect(client);
  const RECT& d = m_DisplayRect;
  // The right band takes the full height and the others end at the page's right edge, so with the
  // page inside the window no spot is painted twice.
  const RECT bands[] = {
      {d.right, c.top, c.right, c.bottom},   // right
      {c.left, d.bottom, d.right, c.bottom}, // below
      {c.left, c.top, d.right, d.top},       // above
      {c.left, d.top, d.left, d.bottom},     // left
  };
  // Where the page reaches or passes a window edge, that band comes out empty and is skipped.
  for (const RECT& band : bands)
    if (!IsRectEmpty(band)) dc.FillRect(band, brush);
  return 1;
}

int CPageImage::AssignImage(PageHolder holder) {
  if (!IsPageValid(holder)) return Fail();
  const ImageRecord* source = *holder;
  // The copy is complete before the old page is deleted, so a failure keeps the page, and the
  // holder may even be this object's own.
  ImageRecord* copy = ImgCrop(source, 0, 0, GetImageWidth(source), GetImageHeight(source));
  if (!copy) return Fail();
  CopyTwoPaletteEntries(copy, source);
  ImgDelete(m_DisplayImage);
  ImgDelete(m_Image);
  m_DisplayImage = nullptr;
  m_Image = copy;
  RecalcRects();
  ImageChanged();
  return m_Status = PAGE_OK;
}

int CPageImage::CopyFrom(CPageImage& other) {
  if (AssignImage(other.GetHolder()) != PAGE_OK) return m_Status;
  // AssignImage sized the rectangles with this object's old zoom. The other view's zoom and
  // rectangles now replace them, and the reduced copy has to be rebuilt to match.
  m_Zoom = other.m_Zoom;
  m_DisplayRect = other.m_DisplayRect;
  m_ImageRect = other.m_ImageRect;
  RebuildDisplayImage();
  return m_Status;
}

int CPageImage::CreateBlank(int width, int height, int type) {
  // The held page is released before the type is looked at, so an unsupported type or a failed
  // allocation leaves the object empty.
  FreeImages();
  if (type != 1) return Fail();
  ImageRecord* page = ImgNew(height, width);
  if (!page) return Fail();
  m_Image = page;
  // A new library image has clear bits for white; this turns them into the set bits that are white
  // in a page.
  SetBilevelPalette(m_Holder, nullptr);
  m_ImageRect = RECT{0, 0, width, height};
  m_DisplayRect = m_ImageRect;
  m_Zoom = 100;
  ImageChanged();
  return m_Status = PAGE_OK;
}

int CPageImage::PasteFrom(CPageImage& other, int x, int y) {
  // Both pages are in the page convention, so the rows can be pasted without any inversion.
  if (!HasImage() || !other.HasImage() || ImgPasteRows(m_Image, other.m_Image, x, y) != IMG_OK) return Fail();
  ImageChanged();
  return m_Status = PAGE_OK;
}

int CPageImage::RotateByAngle(double angle, int exact) {
  if (!HasImage()) return Fail();
  RgbQuad palette[2];
  const bool paletted = GetImageBitCount(m_Image) <= 8;
  if (paletted) std::memcpy(palette, GetImagePalette(m_Image), sizeof palette);
  const int status = RotatePage(m_Holder, angle, exact);
  if (paletted && HasImage() && GetImageBitCount(m_Image) <= 8) std::memcpy(GetImagePalette(m_Image), palette, sizeof palette);
  // The rotation may have changed the page's size, so the rectangles are worked out anew. This and
  // the refresh also run after a failed rotation.
  RecalcRects();
  ImageChanged();
  return m_Status = status == 0 ? PAGE_OK : PAGE_FAILURE;
}

