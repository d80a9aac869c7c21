/*
 * Turns 1-bit and 8-bit page images into 32-bit bitmaps and back. Reading runs through
 * StretchPage, which PageToBitmap calls at the image's own size; writing runs through
 * BitmapToImage, and ConvertToPageKind chains the two when a clone will not do. Failures come back
 * as a null bitmap or nullptr, and a returned record is the caller's to delete. The byte limit
 * that StretchPage checks before allocating is the one piece of shared state.
 */
#include "image/document/page_bitmap.h"

#include <algorithm>
#include <vector>

#include "image/image_api.h"

namespace {

int64_t g_screenBitmapLimit = 0;

bool BitmapAllowed(QSize size) {
  if (size.isEmpty()) return false;
  // Widened before multiplying: 40000 by 20000 pixels need 3.2 billion bytes, more than an int
  // holds.
  const int64_t bytes = int64_t(size.width()) * size.height() * 4;
  return g_screenBitmapLimit <= 0 || bytes <= g_screenBitmapLimit;
}

// The source span [first, last) of target pixel t when `count` source pixels fill `target` pixels.
void SourceSpan(int t, int target, int sourceStart, int count, int* first, int* last) {
  // Neighbouring spans meet without gaps when reducing, so no source pixel is skipped: 10 pixels
  // into 4 give [0, 2), [2, 5), [5, 7) and [7, 10).
  const double scale = double(count) / target;
  int a = sourceStart + int(t * scale);
  int b = sourceStart + int((t + 1) * scale);
  // When enlarging, both ends can fall on the same pixel; the span is then widened to one pixel so
  // that a target pixel has a source.
  if (b <= a) b = a + 1;
  *first = a;
  *last = std::min(b, sourceStart + count);
}

}  // namespace

void SetScreenBitmapLimit(int64_t bytes) { g_screenBitmapLimit = bytes; }

ImageRecord* CloneImage(const ImageRecord* image) {
  if (!image || !image->dib) return nullptr;
  ImageRecord* copy = ImgNewEmpty();
  if (!copy) return nullptr;
  if (CopyImage(copy, image) != 0) {
    ImgDelete(copy);
    return nullptr;
  }
  return copy;
}

QImage StretchPage(const ImageRecord* image, const QRect& source, QSize size) {
  if (!image || !image->dib || source.isEmpty() || !BitmapAllowed(size)) return {};
  const int bits = GetImageBitCount(image);
  // Other depths are refused here; ConvertToPageKind unpacks 24-bit images itself.
  if (bits != 1 && bits != 8) return {};
  QImage bitmap(size, QImage::Format_RGB32);
  if (bitmap.isNull()) return {};
  const int width = GetImageWidth(image), height = GetImageHeight(image);
  // The part inside the image fills the whole target size; a source wholly outside gives a white
  // bitmap.
  const QRect src = source.intersected(QRect(0, 0, width, height));
  if (src.isEmpty()) {
    bitmap.fill(Qt::white);
    return bitmap;
  }
  std::vector<int> spanFirst(size.width()), spanLast(size.width());
  // The column spans are the same for each row, so they are worked out once.
  for (int tx = 0; tx < size.width(); ++tx) SourceSpan(tx, size.width(), src.left(), src.width(), &spanFirst[tx], &spanLast[tx]);
  const bool bilevel = bits == 1;
  // The rows of one target row's span gathered into one: OR of bits, minimum of grey values.
  std::vector<uint8_t> merged(bilevel ? (width + 7) / 8 : width);
  for (int ty = 0; ty < size.height(); ++ty) {
    int y0, y1;
    SourceSpan(ty, size.height(), src.top(), src.height(), &y0, &y1);
    // Starts from the value that changes nothing: 0 for OR, 255 for the minimum.
    std::fill(merged.begin(), merged.end(), bilevel ? 0 : 255);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = GetImageRow(image, y);
      if (bilevel)
        for (size_t i = 0; i < merged.size(); ++i) merged[i] |= row[i];
      else
        for (size_t i = 0; i < merged.size(); ++i) merged[i] = std::min(merged[i], row[i]);
    }
    auto* out = reinterpret_cast<QRgb*>(bitmap.scanLine(ty));
    for (int tx = 0; tx < size.width(); ++tx) {
      if (bilevel) {
        bool black = false;
        for (int x = spanFirst[tx]; x < spanLast[tx] && !black; ++x) black = GetBilevelPixel(merged.data(), x);
        out[tx] = black ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      } else {
        uint8_t v = 255;
        for (int x = spanFirst[tx]; x < spanLast[tx]; ++x) v = std::min(v, merged[x]);
        out[tx] = qRgb(v, v, v);
      }
    }
  }
  return bitmap;
}

QImage PageToBitmap(const ImageRecord* image) {
  if (!image || !image->dib) return {};
  const QSize size(GetImageWidth(image), GetImageHeight(image));
  return StretchPage(image, QRect(QPoint(0, 0), size), size);
}

ImageRecord* BitmapToImage(const QImage& bitmap, bool bilevel, int xPelsPerMeter, int yPelsPerMeter) {
  if (bitmap.isNull()) return nullptr;
  const QImage rgb = bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32
                         ? bitmap
                         : bitmap.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return nullptr;
  ImageRecord* image = ImgNewEmpty();
  if (!image) return nullptr;
  if (CreateImage(image, rgb.height(), rgb.width(), bilevel ? IMAGE_BILEVEL : IMAGE_GRAY) != 0) {
    ImgDelete(image);
    return nullptr;
  }
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint8_t* row = GetImageRow(image, y);
    for (int x = 0; x < rgb.width(); ++x) {
      // On a bilevel page a mean of 127 becomes black and 128 stays white. Only black pixels are
      // written, so white relies on the rows being clear after CreateImage.
      const int mean = (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3;
      if (!bilevel) row[x] = static_cast<uint8_t>(mean);
      else if (mean < 128) SetBilevelPixel(row, x);
    }
  }
  SetImageXPelsPerMeter(image, xPelsPerMeter);
  SetImageYPelsPerMeter(image, yPelsPerMeter);
  return image;
}

ImageRecord* ConvertToPageKind(const ImageRecord* image, bool bilevel) {
  if (!image || !image->dib) return nullptr;
  const BitmapInfoHeader* header = GetImageHeader(image);
  // An image already of the wanted kind is cloned without the detour through a bitmap; an 8-bit
  // one must also have a grey ramp as its palette.
  if (GetImageBitCount(image) == (bilevel ? 1 : 8) && (bilevel || IsGrayRamp(image))) return CloneImage(image);
  QImage bitmap;
  if (GetImageBitCount(image) == 1 || GetImageBitCount(image) == 8) {
    bitmap = PageToBitmap(image);
  } else if (GetImageBitCount(image) == 24) {
    bitmap = QImage(GetImageWidth(image), GetImageHeight(image), QImage::Format_RGB32);
    for (int y = 0; !bitmap.isNull() && y < bitmap.height(); ++y) {
      const uint8_t* row = GetImageRow(image, y);
      auto* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
      // 24-bit rows store blue, green, red in that order.
      for (int x = 0; x < bitmap.width(); ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
  }
  // A depth not handled above leaves the bitmap null, and BitmapToImage answers that with nullptr.
  return BitmapToImage(bitmap, bilevel, header->biXPelsPerMeter, header->biYPelsPerMeter);
}
