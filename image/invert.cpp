/*
 * Complements the pixel bytes of bilevel and grey images in place, so a second call restores the
 * first state; other types are reported and left unchanged.
 */
#include "image/invert.h"

#include "image/library_report.h"

int Invert(ImageRecord* record) {
  const int type = GetImageType(record);
  if (type != IMAGE_BILEVEL && type != IMAGE_GRAY) {
    ReportLibraryMessage("Invert", 1, "Image type not handled");
    return IMG_UNSUPPORTED;
  }
  const int height = GetImageHeight(record);
  // A bilevel row is counted in bytes of eight pixels over its whole stride; a grey row has one
  // byte per pixel, so its padding stays out.
  const int count = type == IMAGE_BILEVEL ? static_cast<int>(record->stride) : GetImageWidth(record);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = GetImageRow(record, y);
    for (int i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
  return IMG_OK;
}

int ImgInvert(ImageRecord* record) {
  Invert(record);
  return IMG_OK;
}
