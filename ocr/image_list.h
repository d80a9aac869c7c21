// The text recogniser's image page lists: the image library's ItemList holding the pages of a
// multi-page image file or the zones cut out of a page. Lists are made, filled and freed with the
// image library's NewImageList, PutInShell and FreeImageList, and TIFF pages are read into them
// with its ReadTiffPages and ReadTiffPagesConverted; this file adds what the recogniser needs on
// top: the shallow free, and reading and writing whole page files.
#pragma once

#include <cstdint>

#include "image/image_list.h"
#include "image/threshold_prompt.h"

namespace ocr {

// Frees the records, the item array and the list but not the bitmaps, which belong to the caller.
void FreeImageListShallow(ItemList* list);

// A BMP file (a grey image made bilevel at its automatic level, other types refused), else every
// page of a TIFF file made bilevel: grey pages thresholded at their automatic level, which is
// offered to `ask` first when it is given. The TIFF Compression tag is stored in
// `compression` (left alone for a BMP). nullptr when neither works.
ItemList* ReadImageFilePages(const char* path, uint16_t* compression, ThresholdLevelPrompt ask);
// The same reading every page as it is.
ItemList* ReadImageFilePages(const char* path, uint16_t* compression);

// Writes every page in list order with the compression: 4 (CCITT Group 4), 1 (none) or 32773
// (PackBits). 0; -1 when the file cannot be opened; the error of a page that cannot be written
// (the old file is then left whole); -4 for another compression.
int WriteTiffPages(const char* path, const ItemList* list, int compression);
// 0, or -2 when the first page cannot be written as a BMP.
int SaveFirstPageBmp(const char* path, const ItemList* list);

}  // namespace ocr
