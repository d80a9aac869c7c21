#include "image/page/page_dib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "image/page/page_image.h"
#include "image/shear_rotation.h"

namespace {

constexpr int kMaxDibSide = 65535;

}  // namespace

bool CheckPackedDib(const uint8_t* dib, size_t size, PackedDib* parts) {
  if (!dib || size < sizeof(BitmapInfoHeader)) return false;
  BitmapInfoHeader header;
  std::memcpy(&header, dib, sizeof header);
  if (header.biSize < sizeof(BitmapInfoHeader) || header.biSize > size) return false;
  if (header.biCompression != 0 || header.biPlanes != 1) return false;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  if (header.biWidth <= 0 || header.biWidth > kMaxDibSide || height == 0 || height > kMaxDibSide) return false;
  if (header.biHeight < 0) return false;  // top-down blocks are not pages
  const uint64_t limit = bits <= 8 ? (uint64_t{1} << bits) : 0;
  const uint64_t entries = header.biClrUsed ? header.biClrUsed : limit;
  if (entries > limit && bits <= 8) return false;
  if (bits > 8 && header.biClrUsed > 256) return false;
  const uint64_t paletteBytes = entries * sizeof(RgbQuad);
  const uint64_t rowBytes = RowStride(header.biWidth, bits);
  const uint64_t needed = header.biSize + paletteBytes + rowBytes * static_cast<uint64_t>(height);
  if (needed > size) return false;
  if (parts) {
    parts->header = reinterpret_cast<const BitmapInfoHeader*>(dib);
    parts->palette = reinterpret_cast<const RgbQuad*>(dib + header.biSize);
    parts->rows = dib + header.biSize + paletteBytes;
  }
  return true;
}

QByteArray PackDib(const ImageRecord* image) {
  if (!image || !image->dib) return {};
  const BitmapInfoHeader* header = GetImageHeader(image);
  const size_t paletteBytes = GetImageBitCount(image) <= 8 ? PaletteEntryCount(header) * sizeof(RgbQuad) : 0;
  const size_t size = sizeof(BitmapInfoHeader) + paletteBytes + size_t{image->stride} * GetImageHeight(image);
  return QByteArray(reinterpret_cast<const char*>(image->dib), static_cast<qsizetype>(size));
}

int CopyPageToClipboard(ImageRecord** holder, const RECT* rect) {
  if (!IsPageValid(holder) || !(*holder)->dib) return -1;
  const ImageRecord* page = *holder;
  ImageRecord* crop = nullptr;
  if (rect) {
    crop = ImgCrop(page, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (!crop) return -1;
    if (GetImageBitCount(crop) <= 8) std::memcpy(GetImagePalette(crop), GetImagePalette(page), 2 * sizeof(RgbQuad));
    page = crop;
  }
  auto* data = new QMimeData;
  data->setImageData(RecordToQImage(page));
  data->setData(QString::fromLatin1(kDibMimeType), PackDib(page));
  ImgDelete(crop);
  QGuiApplication::clipboard()->setMimeData(data);
  return 0;
}

int CreatePageFromClipboard(ImageRecord*** out) {
  if (!out) return -1;
  *out = nullptr;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return -1;
  const QString ours = QString::fromLatin1(kDibMimeType);
  if (data->hasFormat(ours)) {
    // Our block holds a page image: bring it into the library convention, which the holder's
    // creation turns back.
    QByteArray bytes = data->data(ours);
    PackedDib parts;
    if (!CheckPackedDib(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), &parts)) return -1;
    return CreatePageFromDib(0, 0, 0, reinterpret_cast<const uint8_t*>(bytes.constData()),
                             static_cast<uint32_t>(bytes.size()), out);
  }
  if (!data->hasImage()) return -1;
  // Another program's picture: black where it is dark.
  QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_Grayscale8);
  if (image.isNull() || image.width() > kMaxDibSide || image.height() > kMaxDibSide) return -1;
  ImageRecord* library = ImgNew(image.height(), image.width());
  if (!library) return -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* from = image.constScanLine(y);
    uint8_t* row = GetImageRow(library, y);
    for (int x = 0; x < image.width(); ++x)
      if (from[x] < 128) SetBilevelPixel(row, x);
  }
  const QByteArray bytes = PackDib(library);
  ImgDelete(library);
  return CreatePageFromDib(0, 0, 0, reinterpret_cast<const uint8_t*>(bytes.constData()),
                           static_cast<uint32_t>(bytes.size()), out);
}
