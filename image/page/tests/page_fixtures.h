// Small page files and pictures for the page image tests.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>
#include <string>
#include <vector>

#include "image/image_api.h"
#include "image/page/page_image.h"
#include "image/tests/test_images.h"

// Rows of '#' (black) and '.' as a TIFF file written by libtiff: bilevel min-is-white or
// min-is-black, or 8-bit grey (black 0, white 255) when `grey` is set.
inline bool WriteRowsTiff(const std::string& path, const std::vector<std::vector<std::string>>& pages,
                          uint16_t photometric, bool grey = false, int dpi = 300) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  for (const auto& rows : pages) {
    const uint32_t w = static_cast<uint32_t>(rows[0].size()), h = static_cast<uint32_t>(rows.size());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, grey ? 8 : 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> line(grey ? w : (w + 7) / 8);
    for (uint32_t y = 0; y < h; ++y) {
      std::fill(line.begin(), line.end(), 0);
      for (uint32_t x = 0; x < w; ++x) {
        const bool black = rows[y][x] == '#';
        if (grey) line[x] = black ? 0 : (rows[y][x] == '+' ? 128 : 255);
        else if (black == (photometric == PHOTOMETRIC_MINISWHITE)) line[x / 8] |= 0x80 >> (x % 8);
      }
      if (TIFFWriteScanline(tiff, line.data(), y, 0) < 0) return TIFFClose(tiff), false;
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return true;
}

// The page convention read back as rows: a clear bit is '#'.
inline std::vector<std::string> PageRows(const ImageRecord* page) {
  std::vector<std::string> rows = BilevelRows(page);
  for (std::string& row : rows)
    for (char& c : row) c = c == '#' ? '.' : '#';
  return rows;
}

// A QImage as rows, '#' for dark pixels.
inline std::vector<std::string> PictureRows(const QImage& picture, QRect area = {}) {
  if (area.isEmpty()) area = picture.rect();
  std::vector<std::string> rows;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::string row;
    for (int x = area.left(); x <= area.right(); ++x) row += qGray(picture.pixel(x, y)) < 128 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Rows of the picture in which more than half the pixels are darker than `level`.
inline int DarkRows(const QImage& picture, int level) {
  int rows = 0;
  for (int y = 0; y < picture.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < level;
    rows += dark > picture.width() / 2;
  }
  return rows;
}

// A blank page with black rectangles (x, y, width, height) on it.
inline void MakePage(CPageImage& page, int width, int height, const std::vector<QRect>& black = {}) {
  ASSERT_EQ(page.CreateBlank(width, height, 1), 0);
  for (const QRect& r : black)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) ClearBilevelPixel(GetImageRow(page.GetImage(), y), x);
  page.ImageChanged();
}
