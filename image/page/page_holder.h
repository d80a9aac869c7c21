// Functions on page holders (heap cells with one ImageRecord pointer, the page convention inside).
// Each returns -1 for a null holder or an empty cell unless said otherwise.
#pragma once

#include <cstdint>

#include "image/page/page_image.h"

class QWidget;

// A new holder cell holding `image` (which may be null); null when memory runs out.
PageHolder NewHolder(ImageRecord* image);
int PageInvert(PageHolder holder);
int PageGetBitmapInfo(PageHolder holder, uint8_t** out);
int PageGetBits(PageHolder holder, uint8_t** out);
// Frees the image and the cell and clears the pointer.
int FreePageHolder(PageHolder* holder);
bool IsPageValid(PageHolder holder);
// (x pels per metre, 1, y pels per metre, 1, unit 2).
int PageGetResolution(PageHolder holder, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                      uint32_t* yDenominator, int* unit);
// Unit 2 stores the quotients as pels per metre, unit 3 (per inch) the quotients × 39.
int PageSetResolution(PageHolder holder, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                      uint32_t yDenominator, int unit);
int DpiToPelsPerMeter(int dpi);
// Dots per inch of the page in the image library's own measure (pels per metre / 39), values
// above 7000 divided by 100 and stored back: the answer is the same on every call. (0, 0) for a
// missing holder.
void GetPageDpi(PageHolder holder, int* xDpi, int* yDpi);
// With another holder: copies its palette entries 0 and 1. Without: brings a library image into
// the page convention (inverted; {black, white} at 1 bit per pixel). Returns the holder's image.
ImageRecord* SetBilevelPalette(PageHolder holder, PageHolder other);
int ThresholdPageImage(PageHolder holder, int level);
int CropPage(PageHolder holder, const RECT& rect);
// A new holder: from a packed DIB in the library convention of at most `dibSize` bytes (checked
// against its header, palette and rows), or a new white page of (height, width) without one.
int CreatePageFromDib(int height, int width, int unused, const uint8_t* dib, uint32_t dibSize, PageHolder* out);
// A new holder with page `page` (from 1) of a file, every page read as bilevel TIFF.
int LoadPageFile(const char* path, int page, PageHolder* out);
int RotatePage(PageHolder holder, double angle, int exact);
// Pages of an image file: 0, -1 (count 0) or -2040 for a compressed bitmap.
int CountImageFilePages(const char* path, int* count);
// For a non-zero code: the error beep and the Error Report dialog. 0 for code 0, else 1.
int ReportPageImageError(int code);
// The page functions keep no error stack: code -1 and the values 0, the name left as it is.
void GetPageErrorEntry(int index, int* code, char* name, int nameSize, int* line, long* value1, long* value2);
