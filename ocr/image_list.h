// Lists of page images: the pages of a multi-page image file or the zones cut out of a page. A list
// owns its records and, unless freed shallowly, their pixels. Native record; sizes differ from the
// 32-bit figures.
#pragma once

#include <cstdint>

#include "ocr/image_record.h"
#include "ocr/page_file_service.h"

namespace ocr {

struct ImageList {
  int32_t count = 0;
  int32_t capacity = 0;
  ImageRecord** items = nullptr;
};

ImageList* NewImageList();
inline int32_t GetListCount(const ImageList* list) { return list->count; }
// The page at n, or nullptr outside 0..count-1.
ImageRecord* GetListItem(const ImageList* list, int32_t n);
// Reallocates the item array to n slots. 0, or -1.
int GrowImageList(ImageList* list, int32_t n);
// Appends a copy of the record, which takes over the image's pixels. 0, or -1.
int PutInShell(ImageList* list, const ImageRecord* image);
void FreeImageList(ImageList* list);
// Frees the records but not their pixels, which belong to the caller.
void FreeImageListShallow(ImageList* list);

// Every page of an open TIFF file in file order; nullptr when a page cannot be read.
ImageList* ReadTiffPages(TiffFile* file);
// The same with every page made bilevel: grey pages thresholded at the automatic level (shown in
// the threshold dialog first when `ask`); nullptr for a page of another type or a failed threshold.
ImageList* ReadTiffPagesConverted(TiffFile* file, bool ask);
// A BMP file, or else the bilevel pages of a TIFF file, storing its compression tag; nullptr when
// neither works.
ImageList* ReadImageFilePages(const char* path, uint16_t* compression, bool ask);
// The same reading the TIFF pages as they are.
ImageList* ReadImageFilePages(const char* path, uint16_t* compression);
// Writes every page with the compression (4, 1 or 32773). 0, -1 when the file cannot be opened, or
// the error of the page that could not be written.
int WriteTiffPages(const char* path, const ImageList* list, int compression);
// 0, or -2 when the first page cannot be written as a BMP.
int SaveFirstPageBmp(const char* path, const ImageList* list);

}  // namespace ocr
