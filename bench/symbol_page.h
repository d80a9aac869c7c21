// A page of the symbol fixtures set up for the recognition benchmarks: its image, its staves and
// the work buffers the localizer stages take. The including target defines ORVANTA_SYMBOL_DATA.
#pragma once

#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/localizer_base.h"

struct BenchSymbolPage {
  TiffPage image;
  RecognitionPage page;
  std::vector<int16_t> store;
  TrBufTable table;
};

// Loads `name` of the symbol fixtures and finds its staves; an empty text, or why it could not.
inline std::string LoadBenchSymbolPage(const char* name, BenchSymbolPage& p) {
  std::string path = ORVANTA_SYMBOL_DATA, error;
  path += '/';
  path += name;
  if (!LoadTiffPage(path, 0, p.image, error)) return error;
  if (SetUpPageStaves(p.page, p.image.bits.data(), p.image.width, p.image.height, p.image.dpi) <= 0)
    return "no staves";
  const int length = p.image.width + p.image.height;
  p.store.assign(size_t(kTrBufCount) * size_t(length), 0);
  for (int i = 0; i < kTrBufCount; ++i) p.table.buffers[i] = p.store.data() + size_t(i) * size_t(length);
  p.table.length = length;
  return {};
}
