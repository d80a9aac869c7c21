/*
 * Loads page lists from BMP or TIFF files and writes them out through the image library. Both
 * public readers share one helper, which tries BMP first and falls back to TIFF; the writer
 * chooses a library routine by compression code.
 */
#include "ocr/image_list.h"

#include "image/bmp_file.h"
#include "image/library_report.h"
#include "image/tiff_file.h"

namespace ocr {

// The item array is read to reach the records, so it goes after them, and the list last.
void FreeImageListShallow(ItemList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) ImgFreeMemory(list->items[i]);
  ImgFreeMemory(list->items);
  ImgFreeMemory(list);
}

namespace {

ItemList* ReadFile(const char* path, uint16_t* compression, bool convert, ThresholdLevelPrompt ask) {
  // This status is dropped: a failed BMP load simply leads to the TIFF attempt, and the caller
  // learns only nullptr.
  uint16_t bmpStatus = 0;
  if (ItemList* bmp = LoadBmpFile(path, &bmpStatus, convert ? 1 : 0)) return bmp;
  TiffHandle* file = TiffOpenRead(path);
  if (!file) return nullptr;
  if (compression) GetTiffCompression(file, compression);
  ItemList* list = convert ? ReadTiffPagesConverted(file, ask) : ReadTiffPages(file);
  // The handle is closed even when no list was read.
  TiffClose(file);
  return list;
}

}  // namespace

ItemList* ReadImageFilePages(const char* path, uint16_t* compression, ThresholdLevelPrompt ask) {
  return ReadFile(path, compression, true, ask);
}

ItemList* ReadImageFilePages(const char* path, uint16_t* compression) {
  return ReadFile(path, compression, false, nullptr);
}

int WriteTiffPages(const char* path, const ItemList* list, int compression) {
  switch (compression) {
    case TIFF_CCITT_G4: return WriteTiffListG4(path, list);
    case TIFF_UNCOMPRESSED: return WriteTiffListRaw(path, list);
    case TIFF_PACKBITS: return WriteTiffListPackBits(path, list);
    default: return IMG_UNSUPPORTED;
  }
}

int SaveFirstPageBmp(const char* path, const ItemList* list) { return SaveBmpList(path, list); }

}  // namespace ocr
