/*
 * Loads one page of a TIFF into a one-bit bitmap whose rows run bottom up, are padded to four
 * bytes and hold ink as clear bits. libtiff reports errors through a process-wide handler, which
 * keeps the last message for the loader's own error text. The output is touched after the size and
 * format checks pass, so a later read error leaves it partly filled.
 */
#include "tools/recognize/tiff_page.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string g_lastError;

void OnTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  // Longer messages are cut to 511 characters.
  std::vsnprintf(text, sizeof text, format, args);
  g_lastError = std::string(module ? module : "TIFF") + ": " + text;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

constexpr int kMaxSide = 32760;

}  // namespace

bool LoadTiffPage(const std::string& path, int page, TiffPage& out, std::string& error) {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(nullptr);
  g_lastError.clear();
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) {
    error = "cannot open " + path + (g_lastError.empty() ? "" : " (" + g_lastError + ")");
    return false;
  }
  // The file opens at its first directory, so the zero-based page number is the count of steps;
  // the message adds one.
  for (int k = 0; k < page; ++k)
    if (!TIFFReadDirectory(tif.get())) {
      error = path + " has no page " + std::to_string(page + 1);
      return false;
    }
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, unit = RESUNIT_INCH;
  float xres = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres)) xres = 0;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    error = path + ": unsupported page size";
    return false;
  }
  if (samples != 1 || (bits != 1 && bits != 8) ||
      (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)) {
    error = path + ": only bilevel and grey pages are read";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  // Zero stands for an unknown resolution. Per-centimetre values are converted and rounded: 118.11
  // gives 300.
  if (xres <= 0 || unit == RESUNIT_NONE) out.dpi = 0;
  else out.dpi = static_cast<int>(unit == RESUNIT_CENTIMETER ? xres * 2.54f + 0.5f : xres + 0.5f);
  // Rounds up to whole 32-bit groups: 32 pixels take 4 bytes, 33 take 8.
  out.stride = static_cast<int>(((width + 31) >> 3) & ~3u);
  // Starts as background, padding included, so the loop has only ink to clear.
  out.bits.assign(static_cast<size_t>(out.stride) * height, 0xFF);
  const tmsize_t scanSize = TIFFScanlineSize(tif.get());
  // The pixel loop indexes the line by width, so a shorter scanline would be read past its end.
  if (scanSize <= 0 || scanSize < static_cast<tmsize_t>(bits == 1 ? (width + 7) / 8 : width)) {
    error = path + ": bad scanline size";
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(scanSize));
  // In the stored bits a set bit is background.
  const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif.get(), line.data(), y, 0) < 0) {
      error = path + ": " + (g_lastError.empty() ? "read error" : g_lastError);
      return false;
    }
    // The first scanline goes into the last row of the buffer.
    uint8_t* row = out.bits.data() + static_cast<size_t>(height - 1 - y) * out.stride;
    for (uint32_t x = 0; x < width; ++x) {
      bool ink;
      if (bits == 1) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1, which is mask 0x20 in
        // the output.
        const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
        ink = whiteIsZero ? set : !set;
      } else {
        ink = whiteIsZero ? line[x] >= 128 : line[x] < 128;
      }
      if (ink) row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
  }
  return true;
}
