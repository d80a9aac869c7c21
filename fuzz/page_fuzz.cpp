// A page image (TIFF or BMP) loaded as the recognition loads it, then the staff stages on it.
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"

namespace {

// Pages above this many pixels are loaded but not searched for staves: the staff stages take
// time in proportion to the page, and a fuzzer's input should take milliseconds.
constexpr long long kMaxSearchedPixels = 4'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const QString input = FuzzInputFile(data, size, bmp ? "input.bmp" : "input.tif");
  for (int page = 0; page < 2; ++page) {
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(input.toStdString(), page, image, error)) break;
    if (static_cast<long long>(image.width) * image.height > kMaxSearchedPixels) continue;
    RecognitionPage recognition;
    SetUpPageStaves(recognition, image.bits.data(), image.width, image.height, image.dpi);
  }
  return 0;
}
