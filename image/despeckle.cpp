#include "image/despeckle.h"

#include <cstdlib>

#include "image/library_report.h"

namespace {

struct Window {
  const ImageRecord* image;
  int width;
  int height;

  bool Black(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return GetBilevelPixel(GetImageRow(image, y), x);
  }

  // Whether the black pixel at (x, y) is a speck: no black neighbour, or at most three black
  // pixels in the 5-by-5 window around it.
  bool IsSpeck(int x, int y) const {
    int near = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && Black(x + dx, y + dy) && ++near > 3) return false;
    if (near == 0) return true;
    int total = near;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if ((std::abs(dx) == 2 || std::abs(dy) == 2) && Black(x + dx, y + dy) && ++total > 3) return false;
    return true;
  }
};

}  // namespace

int Despeckle(ImageRecord* result, const ImageRecord* bilevel) {
  if (GetImageType(bilevel) != IMAGE_BILEVEL) {
    ReportLibraryMessage("Despeckle", 1, "Image type not supported");
    return IMG_UNSUPPORTED;
  }
  const int status = CopyImage(result, bilevel);
  if (status != IMG_OK) {
    ReportLibraryMessage("Despeckle", 1, "Pb copy image");
    return status;
  }
  const Window source{bilevel, GetImageWidth(bilevel), GetImageHeight(bilevel)};
  const int w = source.width;
  const int h = source.height;
  for (int y = 2; y < h - 2; ++y) {
    const uint8_t* row = GetImageRow(bilevel, y);
    uint8_t* out = GetImageRow(result, y);
    for (int i = 0; i < (w + 7) / 8; ++i) {
      if (!row[i]) continue;
      for (int x = i * 8; x < i * 8 + 8; ++x)
        if (x >= 2 && x < w - 2 && GetBilevelPixel(row, x) && source.IsSpeck(x, y)) ClearBilevelPixel(out, x);
    }
  }
  const int edgeRows[] = {0, 1, h - 2, h - 1};
  const int edgeCols[] = {0, 1, w - 2, w - 1};
  for (int y : edgeRows)
    for (int x : edgeCols)
      if (source.Black(x, y) && source.IsSpeck(x, y)) ClearBilevelPixel(GetImageRow(result, y), x);
  return IMG_OK;
}
