#include "ocr/image_list.h"

#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"

namespace ocr {

ImageList* NewImageList() {
  auto* list = static_cast<ImageList*>(OcrMalloc(sizeof(ImageList)));
  if (list) *list = ImageList{};
  return list;
}

ImageRecord* GetListItem(const ImageList* list, int32_t n) {
  return n >= 0 && n < list->count ? list->items[n] : nullptr;
}

int GrowImageList(ImageList* list, int32_t n) {
  auto* items = static_cast<ImageRecord**>(OcrRealloc(list->items, static_cast<size_t>(n) * sizeof(ImageRecord*)));
  if (!items) {
    ReportLibraryError("AddImage", "Out of memory");
    return -1;
  }
  list->items = items;
  list->capacity = n;
  return 0;
}

int PutInShell(ImageList* list, const ImageRecord* image) {
  if (list->count >= list->capacity && GrowImageList(list, list->capacity + 128) != 0) return -1;
  auto* record = static_cast<ImageRecord*>(OcrMalloc(sizeof(ImageRecord)));
  if (!record) {
    ReportLibraryError("PutInShell", "Out of memory");
    return -1;
  }
  *record = *image;
  list->items[list->count++] = record;
  return 0;
}

void FreeImageList(ImageList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) DeleteImage(list->items[i]);
  OcrFree(list->items);
  OcrFree(list);
}

void FreeImageListShallow(ImageList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) OcrFree(list->items[i]);
  OcrFree(list->items);
  OcrFree(list);
}

namespace {

// Makes a page bilevel in place. 0, or -1 when it cannot be.
int MakeBilevel(ImageRecord* page, bool ask) {
  const int type = GetImageType(page);
  if (type == kImageBilevel) return 0;
  if (type != kImageGrey) return -1;
  int level = PageFiles().AutoThresholdLevel(page);
  if (level < 0) return -1;
  if (ask) level = PageFiles().AskThresholdLevel(level);
  ImageRecord bilevel;
  if (ThresholdImage(&bilevel, page, level) != 0) return -1;
  FreeImageData(page);
  *page = bilevel;
  return 0;
}

ImageList* ReadPages(TiffFile* file, bool convert, bool ask) {
  if (!file) return nullptr;
  ImageList* list = NewImageList();
  if (!list) {
    ReportLibraryError("AddImage", "Out of memory");
    return nullptr;
  }
  do {
    ImageRecord page;
    if (PageFiles().ReadTiffImage(file, &page) != 0) {
      FreeImageList(list);
      return nullptr;
    }
    if ((convert && MakeBilevel(&page, ask) != 0) || PutInShell(list, &page) != 0) {
      FreeImageData(&page);
      FreeImageList(list);
      return nullptr;
    }
  } while (PageFiles().NextTIFFImage(file));
  return list;
}

ImageList* ReadFile(const char* path, uint16_t* compression, bool convert, bool ask) {
  if (ImageList* bmp = PageFiles().LoadBmpFile(path)) return bmp;
  TiffFile* file = PageFiles().TiffOpenRead(path);
  if (!file) return nullptr;
  if (compression) *compression = PageFiles().TiffCompression(file);
  ImageList* list = ReadPages(file, convert, ask);
  PageFiles().TiffClose(file);
  return list;
}

}  // namespace

ImageList* ReadTiffPages(TiffFile* file) { return ReadPages(file, false, false); }

ImageList* ReadTiffPagesConverted(TiffFile* file, bool ask) { return ReadPages(file, true, ask); }

ImageList* ReadImageFilePages(const char* path, uint16_t* compression, bool ask) {
  return ReadFile(path, compression, true, ask);
}

ImageList* ReadImageFilePages(const char* path, uint16_t* compression) {
  return ReadFile(path, compression, false, false);
}

int WriteTiffPages(const char* path, const ImageList* list, int compression) {
  TiffFile* file = PageFiles().TiffOpenWrite(path);
  if (!file) return -1;
  int status = 0;
  for (int32_t i = 0; i < list->count && status == 0; ++i)
    status = PageFiles().WriteTiffImage(file, list->items[i], compression);
  PageFiles().TiffClose(file);
  return status;
}

int SaveFirstPageBmp(const char* path, const ImageList* list) {
  return list->count > 0 && PageFiles().SaveBmpFile(path, list) ? 0 : -2;
}

}  // namespace ocr
