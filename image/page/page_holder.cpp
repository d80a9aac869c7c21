/*
 * Provides the operations on a page held through a cell that points to its image record. The extra
 * level lets a function such as CropPage replace the image while callers keep the same holder.
 * Images from the library use set bits for black, pages use set bits for white, so creating or
 * loading a page ends with one SetBilevelPalette call that inverts it. Functions that hand over to
 * the library have to keep track of which convention the pixels are in.
 */
#include "image/page/page_holder.h"

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/bmp_file.h"
#include "image/image_api.h"
#include "image/page/page_dib.h"
#include "image/library_report.h"
#include "shell/error_report_dialog.h"
#include "image/shear_rotation.h"

namespace {

// The common guard: a null holder, an empty cell and a record without a bitmap all give null.
ImageRecord* Image(PageHolder holder) { return holder && *holder && (*holder)->dib ? *holder : nullptr; }

// Values above 7000 dots per inch are taken as hundredths.
int PlausibleDpi(int dpi) { return dpi > 7000 ? dpi / 100 : dpi; }

}  // namespace

PageHolder NewHolder(ImageRecord* image) {
  auto* cell = static_cast<ImageRecord**>(ImgAllocate(sizeof(ImageRecord*)));
  // When the cell cannot be allocated, the image still belongs to the caller, who has to delete
  // it.
  if (cell) *cell = image;
  return cell;
}

int PageInvert(PageHolder holder) {
  ImageRecord* image = Image(holder);
  if (!image) return -1;
  ImgInvert(image);
  return 0;
}

// Hands out a pointer into the page's own memory. It must not be freed and goes stale once the
// page is cropped, replaced or freed.
int PageGetBitmapInfo(PageHolder holder, uint8_t** out) {
  ImageRecord* image = Image(holder);
  if (!image || !out) return -1;
  *out = image->dib;
  return 0;
}

int PageGetBits(PageHolder holder, uint8_t** out) {
  ImageRecord* image = Image(holder);
  if (!image || !out) return -1;
  *out = image->bits;
  return 0;
}

int FreePageHolder(PageHolder* holder) {
  if (!holder || !*holder) return -1;
  // Frees the image first and then the cell, because the cell holds the only path to the image.
  // The cell must come from NewHolder; the address of a member or local variable must not be
  // passed here.
  ImgDelete(**holder);
  ImgFreeMemory(*holder);
  *holder = nullptr;
  return 0;
}

// Weaker than the guard used by the other functions: a record without a bitmap also counts as
// valid, so callers that need pixels check dib as well.
bool IsPageValid(PageHolder holder) { return holder && *holder; }

int PageGetResolution(PageHolder holder, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                      uint32_t* yDenominator, int* unit) {
  ImageRecord* image = Image(holder);
  if (!image) return -1;
  const BitmapInfoHeader* header = GetImageHeader(image);
  if (xNumerator) *xNumerator = static_cast<uint32_t>(header->biXPelsPerMeter);
  if (xDenominator) *xDenominator = 1;
  if (yNumerator) *yNumerator = static_cast<uint32_t>(header->biYPelsPerMeter);
  if (yDenominator) *yDenominator = 1;
  if (unit) *unit = 2;
  return 0;
}

int PageSetResolution(PageHolder holder, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                      uint32_t yDenominator, int unit) {
  ImageRecord* image = Image(holder);
  if (!image || xDenominator == 0 || yDenominator == 0) return -1;
  // Whole-number division drops the fraction, so 2835/10 is stored as 283. Zero denominators were
  // refused above.
  const uint32_t x = xNumerator / xDenominator;
  const uint32_t y = yNumerator / yDenominator;
  if (unit == 3) {
    SetImageXResolution(image, static_cast<int>(x));
    SetImageYResolution(image, static_cast<int>(y));
  } else {
    SetImageXPelsPerMeter(image, static_cast<int>(x));
    SetImageYPelsPerMeter(image, static_cast<int>(y));
  }
  return 0;
}

// The fraction is cut off: 300 dots per inch are 11811.02 and give 11811.
int DpiToPelsPerMeter(int dpi) { return static_cast<int>(dpi * 39.37007874015748); }

void GetPageDpi(PageHolder holder, int* xDpi, int* yDpi) {
  ImageRecord* image = Image(holder);
  int x = 0, y = 0;
  if (image) {
    // The library's own pair (pels per metre / 39 and back × 39), so the value is stable.
    x = PlausibleDpi(GetImageXResolution(image));
    y = PlausibleDpi(GetImageYResolution(image));
    // Storing the value back makes later calls agree: 11811 pels per metre read as 302, are stored
    // as 302 × 39 = 11778, and read as 302 again.
    PageSetResolution(holder, static_cast<uint32_t>(x), 1, static_cast<uint32_t>(y), 1, 3);
  }
  if (xDpi) *xDpi = x;
  if (yDpi) *yDpi = y;
}

ImageRecord* SetBilevelPalette(PageHolder holder, PageHolder other) {
  ImageRecord* image = Image(holder);
  if (!image) return nullptr;
  // A given but empty other holder leaves the image as it is; it does not fall through to the
  // inversion below.
  if (other) {
    const ImageRecord* from = Image(other);
    if (from && GetImageBitCount(image) <= 8 && GetImageBitCount(from) <= 8)
      std::memcpy(GetImagePalette(image), GetImagePalette(from), 2 * sizeof(RgbQuad));
    return image;
  }
  // This step is not repeatable: a second call would turn the page negative again. Call it once
  // for each image that comes from the library.
  ImgInvert(image);
  if (GetImageBitCount(image) == 1) {
    RgbQuad* palette = GetImagePalette(image);
    palette[0] = RgbQuad{0, 0, 0, 0};
    palette[1] = RgbQuad{255, 255, 255, 0};
  }
  return image;
}

int ThresholdPageImage(PageHolder holder, int level) {
  ImageRecord* image = Image(holder);
  if (!image) return -1;
  // The depth is read before thresholding changes it. A page that was bilevel is already in the
  // page convention and must not be inverted again, while a grey one has just become a library
  // bilevel image.
  const bool wasBilevel = GetImageBitCount(image) == 1;
  if (ImgThreshold(image, level) != IMG_OK) return -1;
  if (!wasBilevel) SetBilevelPalette(holder, nullptr);
  return 0;
}

int CropPage(PageHolder holder, const RECT& rect) {
  ImageRecord* image = Image(holder);
  if (!image) return -1;
  // The rectangle is cut to the page: on a page 2480 wide, a left of -5 becomes 0 and a right of
  // 3000 becomes 2480.
  const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int right = std::min<int>(rect.right, GetImageWidth(image));
  const int bottom = std::min<int>(rect.bottom, GetImageHeight(image));
  ImageRecord* crop = ImgCrop(image, left, top, right - left, bottom - top);
  if (!crop) return -1;
  if (GetImageBitCount(crop) <= 8 && GetImageBitCount(image) <= 8)
    std::memcpy(GetImagePalette(crop), GetImagePalette(image), 2 * sizeof(RgbQuad));
  // The old image goes only after the crop exists, so a failure leaves the page untouched.
  ImgDelete(image);
  *holder = crop;
  return 0;
}

int CreatePageFromDib(int height, int width, int /*unused*/, const uint8_t* dib, uint32_t dibSize, PageHolder* out) {
  if (!out) return -1;
  *out = nullptr;
  ImageRecord* image = nullptr;
  if (dib) {
    PackedDib parts;
    // The declared sizes are checked against dibSize before the conversion reads the palette and
    // rows.
    if (!CheckPackedDib(dib, dibSize, &parts)) return -1;
    image = ImgConvertDib(parts.header, parts.palette, parts.rows);
  } else {
    image = ImgNew(height, width);
  }
  if (!image) return -1;
  PageHolder holder = NewHolder(image);
  if (!holder) {
    // No cell owns the image yet, so it has to be deleted here.
    ImgDelete(image);
    return -1;
  }
  SetBilevelPalette(holder, nullptr);
  *out = holder;
  return 0;
}

int LoadPageFile(const char* path, int page, PageHolder* out) {
  if (!out) return -1;
  *out = nullptr;
  // Opening the file first tells a missing file, which gives -1, from one that opens but cannot be
  // read as TIFF, which gives PAGE_UNREADABLE.
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return -1;
  std::fclose(file);
  ItemList* pages = ImgReadTiffFile(path, 0);
  if (!pages) return PAGE_UNREADABLE;
  const ImageRecord* wanted = GetListItem(pages, page - 1);
  // Cropping to the full size makes a copy. It is needed because the pages belong to the list,
  // which is freed next; after that, wanted is only compared with null.
  ImageRecord* copy = wanted ? ImgCrop(wanted, 0, 0, GetImageWidth(wanted), GetImageHeight(wanted)) : nullptr;
  ImgFreeList(pages);
  if (!wanted) return PAGE_NOT_IN_FILE;
  PageHolder holder = copy ? NewHolder(copy) : nullptr;
  if (!holder) {
    ImgDelete(copy);
    return -1;
  }
  SetBilevelPalette(holder, nullptr);
  *out = holder;
  return 0;
}

int RotatePage(PageHolder holder, double angle, int exact) {
  ImageRecord* image = Image(holder);
  if (!image) return -1;
  // Both ways keep the page's two palette entries.
  RgbQuad palette[2] = {};
  const bool paletted = GetImageBitCount(image) <= 8;
  if (paletted) std::memcpy(palette, GetImagePalette(image), sizeof palette);
  int status = 0;
  if (exact) {
    ImgInvert(image);
    // The angle loses its fraction and is turned the other way round: 90.7 asks for 360 − 90 = 270
    // degrees. The inversions on either side take the page into the library convention and back.
    status = ImgRotate(image, 360 - static_cast<int>(angle));
    ImgInvert(image);
  } else {
    // Uncovered areas take set bits, which are white in the page convention.
    RotateByShear(image->dib, angle, 1);
  }
  // The depth is tested again in case the rotation changed it, so that entries are not written
  // into an image without a palette.
  if (paletted && GetImageBitCount(image) <= 8) std::memcpy(GetImagePalette(image), palette, sizeof palette);
  return status == 0 ? 0 : -1;
}

int CountImageFilePages(const char* path, int* count) {
  if (count) *count = 0;
  uint16_t status = 0;
  ItemList* pages = path ? ImgReadImageFile(path, 0, &status) : nullptr;
  // A null list has two meanings, told apart by the status the reader filled in: a compressed
  // bitmap gets its own code, anything else -1.
  if (!pages) return status == kBmpCompressed ? PAGE_COMPRESSED_BMP : -1;
  if (count) *count = GetListCount(pages);
  ImgFreeList(pages);
  return 0;
}

int ReportPageImageError(int code) {
  if (code == 0) return 0;
  QApplication::beep();
  ErrorReportDialog dialog(GetImageErrorEntry);
  dialog.Run(code);
  return 1;
}

void GetPageErrorEntry(int index, int* code, char* name, int nameSize, int* line, long* value1, long* value2) {
  GetImageErrorEntry(index, code, name, nameSize, line, value1, value2);
}
