/*
 * Connects the rest of the program to the image library's readers, writers and text recogniser,
 * adding format selection and clean-up around the calls. Reading tries BMP first and falls back to
 * TIFF; list saving sets the software text, then picks one writer by format code. The recogniser
 * entry points may build a temporary corrected copy of the page, pass on either that copy or the
 * page itself, and delete the copy afterwards.
 */
#include "image/image_api.h"

#include "image/despeckle.h"
#include "image/shear_rotation.h"
#include "image/text_recognizer_service.h"
#include "image/tiff_file.h"

namespace {

// A TIFF file's pages, its Compression tag into `status`.
ItemList* ReadTiff(const char* path, bool convert, ThresholdLevelPrompt ask, uint16_t* status) {
  TiffHandle* handle = TiffOpenRead(path);
  if (!handle) return nullptr;
  uint16_t compression = 0;
  // If the tag cannot be read, `status` keeps its earlier value and the pages are still read.
  if (status && GetTiffCompression(handle, &compression)) *status = compression;
  ItemList* list = convert ? ReadTiffPagesConverted(handle, ask) : ReadTiffPages(handle);
  TiffClose(handle);
  return list;
}

// The copy of `page` that the recogniser reads, or nullptr when `page` itself will do.
ImageRecord* PrepareForRecognition(ImageRecord* page, int despeckle) {
  // Reset before anything is derived, so a copy that takes over its source's transform starts from
  // zero.
  page->offsetX = page->offsetY = page->angle = 0;
  page->stretched = 0;
  ImageRecord* prepared = nullptr;
  // Frees the previous intermediate image before keeping the next one. `page` is never stored in
  // `prepared`, so the caller's record cannot be deleted here.
  auto replace = [&prepared](ImageRecord* next) {
    ImgDelete(prepared);
    prepared = next;
  };
  // Runs one conversion into a new record and gives nullptr if either allocation or conversion
  // fails. Each correction is therefore optional: on failure the work goes on with the image it
  // already had.
  auto derive = [](const ImageRecord* source, auto make) -> ImageRecord* {
    ImageRecord* result = ImgNewEmpty();
    if (result && make(result, source) != IMG_OK) {
      ImgDelete(result);
      return nullptr;
    }
    return result;
  };
  if (despeckle) {
    ImageRecord* clean = derive(page, [](ImageRecord* r, const ImageRecord* s) { return Despeckle(r, s); });
    if (clean) replace(clean);
  }
  // This may be the very record that `replace` frees, so in both branches below `replace` comes
  // last, after the final use of `current`.
  const ImageRecord* current = prepared ? prepared : page;
  const int dpiX = GetImageXResolution(current);
  const int dpiY = GetImageYResolution(current);
  // Half as many rows per inch as columns: doubling the rows squares the pixels. A bitmap of 1600
  // by 1100 becomes 1600 by 2200, and its vertical resolution is then set to 200 as well.
  if (dpiY == 100 && dpiX == 200) {
    ImageRecord* tall = derive(current, [](ImageRecord* r, const ImageRecord* s) { return Stretch(r, s); });
    if (tall) {
      SetImageYResolution(tall, dpiX);
      replace(tall);
    }
  } else if (dpiY == 200 && dpiX == 100) {
    // Here the columns are too few, but Stretch doubles rows. The image is turned a quarter,
    // stretched and turned back; a failure at any stage leaves `wide` null and the current image
    // in use.
    ImageRecord* turned = derive(current, [](ImageRecord* r, const ImageRecord* s) { return Rotate(r, s, 90, 1); });
    ImageRecord* tall = turned ? derive(turned, [](ImageRecord* r, const ImageRecord* s) { return Stretch(r, s); }) : nullptr;
    ImageRecord* wide = tall ? derive(tall, [](ImageRecord* r, const ImageRecord* s) { return Rotate(r, s, -90, 1); }) : nullptr;
    // ImgDelete accepts nullptr, so both intermediates can be released however far the chain got.
    ImgDelete(turned);
    ImgDelete(tall);
    if (wide) {
      SetImageXResolution(wide, dpiY);
      replace(wide);
    }
  }
  return prepared;
}

}  // namespace

// The record must hold a bitmap, since width and height come straight from its header. Either
// output pointer may be null.
int ImgGetSize(const ImageRecord* record, int* width, int* height) {
  const int w = GetImageWidth(record);
  const int h = GetImageHeight(record);
  if (width) *width = w;
  if (height) *height = h;
  return h;
}

uint8_t* ImgGetBits(const ImageRecord* record) { return record ? record->bits : nullptr; }
uint8_t* ImgGetBitmapInfo(const ImageRecord* record) { return record ? record->dib : nullptr; }
uint16_t ImgGetBitCount(const ImageRecord* record) { return static_cast<uint16_t>(GetImageBitCount(record)); }

int ImgShearRotate(ImageRecord* record, double degrees, int enable) {
  if (!record || !record->dib) return 0;
  return RotateByShear(record->dib, degrees, enable, record->bits);
}

ItemList* ImgReadFile(const char* path, uint16_t* status) {
  // If the BMP loader gives no list, the TIFF reader receives the same `status`, and a compression
  // tag it finds overwrites what is there.
  if (ItemList* list = LoadBmpPlain(path, status)) return list;
  return ReadTiff(path, false, nullptr, status);
}

ItemList* ImgReadImageFile(const char* path, ThresholdLevelPrompt ask, uint16_t* status) {
  if (ItemList* list = LoadBmpConverted(path, status)) return list;
  return ReadTiff(path, true, ask, status);
}

ItemList* ImgReadTiffFile(const char* path, ThresholdLevelPrompt ask) { return ReadTiff(path, true, ask, nullptr); }

int ImgSaveList(const char* path, const ItemList* list, int format) {
  SetTiffSoftwareText(kSavedTiffSoftware);
  switch (format) {
    case IMG_FORMAT_TIFF_RAW:
    case IMG_FORMAT_TIFF_RAW_ALT: return WriteTiffListRaw(path, list);
    case IMG_FORMAT_TIFF_G4:
    case IMG_FORMAT_TIFF_G4_ALT: return WriteTiffListG4(path, list);
    case IMG_FORMAT_TIFF_PACKBITS:
    case IMG_FORMAT_TIFF_PACKBITS_ALT: return WriteTiffListPackBits(path, list);
    case IMG_FORMAT_BMP: return SaveBmpList(path, list);
    default: return IMG_UNSUPPORTED;
  }
}

// Each record is deep-copied into a local and PutInShell then moves that bitmap into the list, so
// the caller's records stay untouched. A null entry makes CopyImage fail and ends the whole save
// before anything is written.
int ImgSaveMultipage(const char* path, const ImageRecord* const* records, int count, int format) {
  if (!path || !records) return IMG_UNSUPPORTED;
  ItemList* list = NewImageList();
  if (!list) return IMG_FAILURE;
  for (int i = 0; i < count; ++i) {
    ImageRecord copy{};
    if (CopyImage(&copy, records[i]) != IMG_OK || PutInShell(list, &copy) != IMG_OK) {
      // The list has not taken over this bitmap, so it is freed separately. When CopyImage itself
      // failed, `copy` holds no bitmap and the call frees nothing.
      FreeImageData(&copy);
      FreeImageList(list);
      return IMG_FAILURE;
    }
  }
  const int status = ImgSaveList(path, list, format);
  FreeImageList(list);
  return status;
}

int ImgSave(const char* path, const ImageRecord* record, int format) {
  SetTiffSoftwareText(kSavedTiffSoftware);
  // Code 1 gives Group 4 here, whereas ImgSaveList writes it uncompressed, so the two functions do
  // not treat the codes alike.
  return format == IMG_FORMAT_TIFF_RAW_ALT ? SaveTiffUncompressed(path, record) : SaveTiffG4(path, record);
}

int ImgAppendPage(const char* path, const ImageRecord* record, int format) {
  SetTiffSoftwareText(kSavedTiffSoftware);
  uint16_t compression = TIFF_CCITT_G4;
  if (format == IMG_FORMAT_TIFF_RAW || format == IMG_FORMAT_TIFF_RAW_ALT) compression = TIFF_UNCOMPRESSED;
  if (format == IMG_FORMAT_TIFF_PACKBITS || format == IMG_FORMAT_TIFF_PACKBITS_ALT) compression = TIFF_PACKBITS;
  return AppendTiffPage(path, record, compression);
}

void ImgFreeList(ItemList* list) { FreeImageList(list); }

// Returns 0 with or without a bitmap, so the result says nothing about whether text was read.
int OcrPage(ImageRecord* page, int despeckle) {
  if (!page || !page->dib) return 0;
  ImageRecord* prepared = PrepareForRecognition(page, despeckle);
  GetTextRecognizer().OcrPageZones(prepared ? prepared : page);
  ImgDelete(prepared);
  return 0;
}

int OcrArea(ImageRecord* area, int despeckle, int progressStart, int progressEnd) {
  if (!area || !area->dib) return 0;
  ImageRecord* prepared = PrepareForRecognition(area, despeckle);
  GetTextRecognizer().AreaOcrDeskewed(prepared ? prepared : area, progressStart, progressEnd);
  ImgDelete(prepared);
  return 0;
}

int OcrAreaFull(ImageRecord* area, int despeckle) { return OcrArea(area, despeckle, 0, 100); }
