/*
 * Loads one page through the image library and repacks it as the recognition's bitmap. The whole
 * file is read into a list, the wanted page is checked for depth and size, and its rows are copied
 * inverted into `out`. A refused page leaves `out` untouched.
 */
#include "image/tiff_page.h"

#include <cstring>

#include "image/image_api.h"

namespace {

constexpr int kMaxSide = 32760;  // recognition positions are 16-bit

}  // namespace

bool LoadTiffPage(const std::string& path, int page, TiffPage& out, std::string& error) {
  uint16_t status = 0;
  ItemList* list = ImgReadImageFile(path.c_str(), 0, &status);  // every page made bilevel
  if (!list) {
    error = "cannot read " + path;
    return false;
  }
  const ImageRecord* image = GetListItem(list, page);
  bool ok = false;
  if (!image) {
    error = path + " has no page " + std::to_string(page + 1);
  } else if (GetImageBitCount(image) != 1) {
    error = path + ": only bilevel and grey pages are read";
  } else if (GetImageWidth(image) <= 0 || GetImageHeight(image) <= 0 || GetImageWidth(image) > kMaxSide ||
             GetImageHeight(image) > kMaxSide) {
    error = path + ": unsupported page size";
  } else {
    out.width = GetImageWidth(image);
    out.height = GetImageHeight(image);
    out.dpi = GetImageXResolution(image);
    // Rows are padded to 32 bits: width 33 gives 64 >> 3 = 8 bytes, of which `used` covers 5; the
    // 0xFF fill makes the other 3 background.
    out.stride = ((out.width + 31) >> 3) & ~3;
    out.bits.assign(static_cast<size_t>(out.stride) * out.height, 0xFF);
    // Both are stored bottom-up; the image library's set bit is ink, the recognition's background.
    const int used = (out.width + 7) >> 3;
    for (int y = 0; y < out.height; ++y) {
      const uint8_t* src = GetImageRow(image, y);
      uint8_t* dst = out.bits.data() + static_cast<size_t>(out.height - 1 - y) * out.stride;
      for (int i = 0; i < used; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
      // Sets the unused low bits of the last copied byte, whatever the source held there: width 33
      // keeps one pixel and ORs in 0x7F.
      if (out.width & 7) dst[used - 1] |= static_cast<uint8_t>(0xFF >> (out.width & 7));
    }
    ok = true;
  }
  // `image` comes from the list, so the list is freed only after the rows are copied.
  ImgFreeList(list);
  return ok;
}
