// Page zones: a page is cut recursively into text zones over grids of tiles, pictures are handed
// out as images, and every zone is read in reading order.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_list.h"
#include "image/image_record.h"

namespace ocr {

// Reads all text of a bilevel page; the output goes to the zone driver's callbacks.
void OcrPageZones(ImageRecord* page);
// While the current reading traces (SetOcrTrace), every final zone is saved into this folder as
// "area<level>-<n>.tif" (G4), n counting from 0 since the folder was set. Empty: nothing saved.
void SetOcrZoneDumpFolder(const std::string& folder);
// The zones that could not be saved since the folder was set.
int OcrZoneDumpFailures();
// Cuts the image into zones appended to `list` in reading order. 1 when it added the image itself
// (the list's record then shares its pixels), 0 when it split it or handed it out as a picture.
int DetectZones(const ImageRecord* image, int32_t level, int32_t tileWidth, int32_t tileHeight, ItemList* list);

enum ParagraphOutcome : int { kParagraphOther = 0, kParagraph = 1, kPicture = 2 };
// The paragraph test on the image's row profile.
int ParagraphTest(const ImageRecord* image);

}  // namespace ocr
