/*
 * Moves pages between holders and the system clipboard. Copying offers the same picture twice, as
 * a general image and as a packed bitmap in a private format. Pasting looks for the private format
 * first and otherwise reduces the general image to black and white; both ways end in
 * CreatePageFromDib, which checks the block and creates the holder.
 */
#include "image/page/page_dib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "image/page/page_image.h"

namespace {

constexpr int kMaxDibSide = 65535;

}  // namespace

int CopyPageToClipboard(ImageRecord** holder, const RECT* rect) {
  if (!IsPageValid(holder) || !(*holder)->dib) return -1;
  const ImageRecord* page = *holder;
  ImageRecord* crop = nullptr;
  if (rect) {
    crop = ImgCrop(page, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (!crop) return -1;
    // The crop is a separate record, so it gets the page's two colours before both clipboard forms
    // are made from it.
    if (GetImageBitCount(crop) <= 8) std::memcpy(GetImagePalette(crop), GetImagePalette(page), 2 * sizeof(RgbQuad));
    page = crop;
  }
  auto* data = new QMimeData;
  data->setImageData(RecordToQImage(page));
  data->setData(QString::fromLatin1(kDibMimeType), PackDib(page));
  ImgDelete(crop);
  // The clipboard takes ownership of data. Both forms hold their own copies of the pixels, so the
  // crop could already be deleted.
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
    // A dark pixel becomes a set bit, which is black in the library convention: grey 127 is set,
    // 128 stays clear. CreatePageFromDib inverts the result into the page convention.
    for (int x = 0; x < image.width(); ++x)
      if (from[x] < 128) SetBilevelPixel(row, x);
  }
  const QByteArray bytes = PackDib(library);
  ImgDelete(library);
  return CreatePageFromDib(0, 0, 0, reinterpret_cast<const uint8_t*>(bytes.constData()),
                           static_cast<uint32_t>(bytes.size()), out);
}
