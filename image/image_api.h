// The flat interface through which the rest of the program reaches the image library: heap
// records, files, conversions and the preparation of pages for the text recogniser.
#pragma once

#include <cstdint>

#include "image/bmp_file.h"
#include "image/crop_paste.h"
#include "image/image_list.h"
#include "image/image_record.h"
#include "image/invert.h"
#include "image/library_report.h"
#include "image/reduction.h"
#include "image/rotation.h"
#include "image/threshold.h"
#include "image/threshold_prompt.h"

// Format codes of ImgSaveList and ImgSave.
enum ImageFileFormat : int {
  IMG_FORMAT_TIFF_RAW = 1,
  IMG_FORMAT_TIFF_RAW_ALT = 40,
  IMG_FORMAT_TIFF_G4 = 4,
  IMG_FORMAT_TIFF_G4_ALT = 262184,
  IMG_FORMAT_TIFF_PACKBITS = 32773,
  IMG_FORMAT_TIFF_PACKBITS_ALT = 65576,
  IMG_FORMAT_BMP = 1024,
};

// The software text that the save functions put into TIFF files.
constexpr const char* kSavedTiffSoftware = "ZURUR";

int ImgGetSize(const ImageRecord* record, int* width, int* height);  // the height
uint8_t* ImgGetBits(const ImageRecord* record);
uint8_t* ImgGetBitmapInfo(const ImageRecord* record);
uint16_t ImgGetBitCount(const ImageRecord* record);
// Turns the record's bitmap in place by `degrees` (clockwise) keeping its size; 0 without bitmap.
int ImgShearRotate(ImageRecord* record, double degrees, int enable);

// A BMP file as it is, else every page of a TIFF file as it is; `status` gets the BMP read
// status or the TIFF Compression tag.
ItemList* ImgReadFile(const char* path, uint16_t* status);
// The same with every page made bilevel (the level offered to `ask` first when it is given).
ItemList* ImgReadImageFile(const char* path, ThresholdLevelPrompt ask, uint16_t* status);
ItemList* ImgReadTiffFile(const char* path, ThresholdLevelPrompt ask);
// The list in the format of the code; -4 for an unknown code.
int ImgSaveList(const char* path, const ItemList* list, int format);
// Copies of the records saved as one list: -4 for a null path or array, -1 when memory runs out.
int ImgSaveMultipage(const char* path, const ImageRecord* const* records, int count, int format);
// One page: uncompressed TIFF for code 40, CCITT Group 4 for every other code.
int ImgSave(const char* path, const ImageRecord* record, int format);
// Adds the record as the file's last page without re-encoding the pages already there, in the
// compression of the format code (uncompressed for 1 and 40, PackBits for 32773 and 65576, CCITT
// Group 4 for every other code). -1 when the file cannot be read as TIFF (nothing written), -5
// when the append failed (the file left whole).
int ImgAppendPage(const char* path, const ImageRecord* record, int format);
void ImgFreeList(ItemList* list);

// Pages for the text recogniser get square pixels (100 by 200 dots per inch made 200 by 200) and,
// with `despeckle`, lose their specks; the caller's record loses only its transform.
int OcrPage(ImageRecord* page, int despeckle);
int OcrArea(ImageRecord* area, int despeckle, int progressStart, int progressEnd);
int OcrAreaFull(ImageRecord* area, int despeckle);
