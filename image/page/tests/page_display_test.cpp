/*
 * Checks how a page is fitted, zoomed, drawn, rotated, drawn into and passed through the
 * clipboard. Apart from one test that loads a TIFF file, the pages come from MakePage, given a
 * size and a list of black rectangles, and many results are compared as text rows with '#' for
 * black and '.' for white. Drawing contexts are closed or detached before the pixels are read, so
 * that the drawing is complete. The widget and the clipboard need a running Qt application.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include "image/page/page_dib.h"
#include "image/page/page_holder.h"
#include "image/page/page_image.h"
#include "image/page/page_image_dc.h"
#include "image/page/tests/page_fixtures.h"
#include "platform/ui/draw_context.h"

namespace {

// The tighter axis sets the scale and the other is centred. For 2000 by 3000 in 400 by 400 the
// scale is 400/3000: the width comes to 266.67, leaving 66.67 on either side, and the expected
// edges are 66 and 332. The scale 0.133 gives zoom 13, its last digit being too small to add 1.
TEST(PageDisplay, FitToWindow) {
  struct Case {
    int width, height, clientWidth, clientHeight;
    RECT rect;
    int zoom;
  } cases[] = {
      {2000, 3000, 400, 400, {66, 0, 332, 400}, 13},
      {3000, 2000, 400, 400, {0, 66, 400, 332}, 13},
      {1200, 1200, 500, 500, {0, 0, 500, 500}, 42},  // scale 0.416: last digit 6 adds 1 to 41
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, c.width, c.height));
    RECT rect{};
    int zoom = 0;
    ASSERT_EQ(page.FitToWindow(QSize(c.clientWidth, c.clientHeight), &rect, &zoom), PAGE_OK);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
    EXPECT_EQ(zoom, c.zoom);
    ASSERT_NE(page.GetDisplayImage(), nullptr);
    // The reduced copy follows the fitted rectangle, 266 pixels wide in the first case, and not
    // the rounded zoom: 13 percent of 2000 would be 260.
    EXPECT_EQ(GetImageWidth(page.GetDisplayImage()), c.rect.right - c.rect.left);
  }
  CPageImage empty;
  EXPECT_EQ(empty.FitToWindow(QSize(100, 100), nullptr, nullptr), PAGE_FAILURE);
}

// At 25 percent a display row stands for four page rows, so row 50 covers rows 200 to 203 and has
// to be black though only row 201 is. Sampling one row in four could lose the line.
TEST(PageDisplay, DisplayImageBelowFullSize) {
  CPageImage page;
  // One staff line of a single pixel.
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 400, 400, {QRect(0, 201, 400, 1)}));
  ASSERT_EQ(page.SetZoom(25), PAGE_OK);
  const ImageRecord* display = page.GetDisplayImage();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetImageWidth(display), 100);
  const auto rows = PageRows(display);
  EXPECT_EQ(rows[50], std::string(100, '#'));
  EXPECT_EQ(rows[49], std::string(100, '.'));

  EXPECT_EQ(page.SetZoom(25), PAGE_OK);
  EXPECT_EQ(page.GetDisplayImage(), display) << "the same zoom does not rebuild";
  ASSERT_EQ(page.SetZoom(50), PAGE_OK);
  EXPECT_EQ(GetImageWidth(page.GetDisplayImage()), 200);
  ASSERT_EQ(page.SetZoom(100), PAGE_OK);
  EXPECT_EQ(page.GetDisplayImage(), nullptr);
}

// Rows of a picture of `extent` pixels with a black square from `from` to `to` (exclusive).
std::vector<std::string> Square(int extent, int from, int to) {
  std::vector<std::string> rows;
  for (int y = 0; y < extent; ++y) {
    std::string row;
    for (int x = 0; x < extent; ++x) row += x >= from && x < to && y >= from && y < to ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The square covers pixels 8 to 15 of a 40-pixel page, so its edges go to 4 and 8 at 50 percent
// and to 16 and 32 at 200. A drawing zoom of -1 takes the scale that SetZoom gave the display
// rectangle; the printer case passes its own 200 while the page zoom stays 100.
TEST(PageDisplay, DrawAtEveryScale) {
  struct Case {
    const char* what;
    int zoom;       // page zoom
    int drawZoom;   // Draw's argument
    bool printing;
    int extent, from, to;
  } cases[] = {
      {"100 %", 100, -1, false, 40, 8, 16},
      {"50 %", 50, -1, false, 20, 4, 8},
      {"25 %", 25, -1, false, 10, 2, 4},
      {"600-dpi printer", 100, 200, true, 80, 16, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, 40, 40, {QRect(8, 8, 8, 8)}));
    ASSERT_EQ(page.SetZoom(c.zoom), PAGE_OK);
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    {
      QPainter painter(&picture);
      DrawContext dc(&painter, QRect(), c.printing);
      ASSERT_EQ(page.Draw(dc, c.drawZoom, true), PAGE_OK);
    }
    EXPECT_EQ(PictureRows(picture, QRect(0, 0, c.extent, c.extent)), Square(c.extent, c.from, c.to));
    EXPECT_EQ(picture.pixel(c.extent, c.extent), QColor(Qt::gray).rgb()) << "nothing beyond the page";
  }
}

// The display rectangle, moved by 5 and 8, covers columns 5 to 14 and rows 8 to 17. The page
// itself is not drawn: the picture starts white and the brush is black, so the pixels still white
// are the ones that were spared.
TEST(PageDisplay, EraseOutsideFillsAroundThePage) {
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 10, 10));
  ASSERT_EQ(page.SetDisplayRect(RECT{0, 0, 10, 10}, 5, 8), PAGE_OK);
  QWidget window;
  window.resize(30, 30);
  QImage picture(30, 30, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    DrawContext dc(&picture);
    EXPECT_EQ(page.EraseOutside(dc, DcBrush(RGB(0, 0, 0)), nullptr), 0);
    EXPECT_EQ(page.EraseOutside(dc, DcBrush(RGB(0, 0, 0)), &window), 1);
  }
  int white = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inPage = x >= 5 && x < 15 && y >= 8 && y < 18;
      white += qGray(picture.pixel(x, y)) == 255;
      if (inPage != (qGray(picture.pixel(x, y)) == 255)) ADD_FAILURE() << x << "," << y;
    }
  EXPECT_EQ(white, 100);
}

// The picture's black pixel at 10, 10 lies under white page pixels. SRCCOPY replaces it with
// white; SRCAND combines the bits, and white, being all ones, leaves it black.
TEST(PageDisplay, MaskedDrawKeepsBothBlacks) {
  for (const uint32_t rop : {SRCCOPY, SRCAND}) {
    SCOPED_TRACE(rop);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, 20, 20, {QRect(2, 2, 3, 3)}));
    page.SetRasterOp(rop);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(10, 10, qRgb(0, 0, 0));
    {
      DrawContext dc(&picture);
      ASSERT_EQ(page.Draw(dc, 100, false), PAGE_OK);
    }
    EXPECT_EQ(qGray(picture.pixel(3, 3)), 0);
    EXPECT_EQ(qGray(picture.pixel(10, 10)), rop == SRCAND ? 0 : 255);
  }
}

// The black pixel starts at the top left of an 8 by 4 page, and a clockwise quarter turn takes it
// to the top right of a 4 by 8 page. The two resolutions differ so that a missed swap shows.
TEST(PageDisplay, Rotation) {
  // Exact quarter turns swap the size and the resolutions; clockwise for positive angles.
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 8, 4, {QRect(0, 0, 1, 1)}));
  SetImageXResolution(page.GetImage(), 300);
  SetImageYResolution(page.GetImage(), 200);
  ASSERT_EQ(page.RotateByAngle(90, 1), PAGE_OK);
  EXPECT_EQ(PageRows(page.GetImage()),
            (std::vector<std::string>{"...#", "....", "....", "....", "....", "....", "....", "...."}));
  EXPECT_EQ(GetImageXResolution(page.GetImage()), 200);
  EXPECT_EQ(GetImageYResolution(page.GetImage()), 300);
  RECT rect{};
  page.GetImageRect(&rect);
  EXPECT_EQ(rect.right, 4);
  EXPECT_EQ(rect.bottom, 8);

  // A positive shear rotation turns a level line clockwise: its right end goes down. The size
  // stays and the uncovered corners are white.
  CPageImage sheared;
  ASSERT_NO_FATAL_FAILURE(MakePage(sheared, 101, 101, {QRect(0, 50, 101, 1)}));
  ASSERT_EQ(sheared.RotateByAngle(10, 0), PAGE_OK);
  const auto rows = PageRows(sheared.GetImage());
  ASSERT_EQ(rows.size(), 101u);
  auto lineAt = [&](int x) {
    for (int y = 0; y < 101; ++y)
      if (rows[y][x] == '#') return y;
    return -1;
  };
  // Forty columns from the centre, 10 degrees move the line by about 7 rows (40 times 0.176), from
  // row 50 to about 57 on the right and 43 on the left. The limits leave room for rounding in the
  // shears.
  EXPECT_GT(lineAt(90), 55);
  EXPECT_LT(lineAt(10), 45);
  EXPECT_EQ(rows[0][100], '.');
  const RgbQuad* palette = GetImagePalette(sheared.GetImage());
  EXPECT_EQ(palette[0].rgbRed, 0) << "the palette stays {black, white}";
}

TEST(PageDisplay, DrawingContextChangesOnlyItsBand) {
  struct Case {
    const char* what;
    const RECT* rect;
    int attached;
    int top, bottom;  // rows that may change
  };
  const RECT band{0, 20, 40, 10};  // not normalised: rows 10 to 19
  const RECT outside{50, 50, 60, 60};
  const Case cases[] = {
      {"band", &band, 1, 10, 20},
      {"outside", &outside, 0, 0, 0},
      {"whole page", nullptr, 1, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, 40, 40));
    const ImageRecord* image = page.GetImage();
    std::vector<std::vector<uint8_t>> before;
    // Whole strides are kept, so that a change in the padding bytes behind the last column is
    // noticed too.
    for (int y = 0; y < 40; ++y) before.emplace_back(GetImageRow(image, y), GetImageRow(image, y) + image->stride);
    // Declared after the page, so its destructor, which detaches, runs while the page still
    // exists.
    CPageImageDC dc;
    ASSERT_EQ(dc.Attach(&page, c.rect), c.attached);
    if (!c.attached) {
      EXPECT_EQ(dc.Context(), nullptr);
      continue;
    }
    // Page coordinates hold for any band: the diagonal starts above the band of rows 10 to 19 and
    // still has to cross row 10 at column 10.
    dc.Context()->MoveTo(0, 0);
    dc.Context()->LineTo(40, 40);
    dc.Detach();
    const auto rows = PageRows(page.GetImage());
    for (int y = 0; y < 40; ++y) {
      const bool inBand = y >= c.top && y < c.bottom;
      if (inBand) {
        EXPECT_EQ(rows[y][y], '#') << "row " << y;
        EXPECT_EQ(std::count(rows[y].begin(), rows[y].end(), '#'), 1) << "row " << y;
      } else {
        EXPECT_TRUE(std::equal(before[y].begin(), before[y].end(), GetImageRow(page.GetImage(), y))) << "row " << y;
      }
    }
  }
}

// The drawing modes of the context work on the band: an inverting pen turns black into white.
TEST(PageDisplay, DrawingContextInvertsWithItsPen) {
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 16, 4, {QRect(0, 1, 8, 1)}));
  CPageImageDC dc;
  ASSERT_EQ(dc.Attach(&page, nullptr), 1);
  // R2_NOT inverts what is there whatever the pen's colour. The line below runs to 16, one past
  // the last column, so column 15 is covered even if the end point is left out.
  dc.Context()->SetROP2(R2_NOT);
  dc.Context()->MoveTo(0, 1);
  dc.Context()->LineTo(16, 1);
  dc.Detach();
  EXPECT_EQ(PageRows(page.GetImage()), (std::vector<std::string>{"................", "........########",
                                                                 "................", "................"}));
}

TEST(PageDisplay, ClipboardRoundTrip) {
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 12, 6, {QRect(1, 1, 2, 3), QRect(9, 4, 3, 2)}));
  const auto rows = PageRows(page.GetImage());
  for (const bool withRect : {false, true}) {
    SCOPED_TRACE(withRect);
    // The right and bottom edges are exclusive, so the cut is 4 by 3 pixels, and the page's black
    // pixel 9, 4 is found at 1, 1 in it.
    const RECT rect{8, 3, 12, 6};
    ASSERT_EQ(CopyPageToClipboard(page.GetHolder(), withRect ? &rect : nullptr), 0);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasImage());
    const QImage shown = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(qGray(shown.pixel(withRect ? 1 : 9, withRect ? 1 : 4)), 0) << "other programs see black";
    PageHolder pasted = nullptr;
    ASSERT_EQ(CreatePageFromClipboard(&pasted), 0);
    std::vector<std::string> expected = rows;
    if (withRect) {
      expected.clear();
      for (int y = 3; y < 6; ++y) expected.push_back(rows[y].substr(8, 4));
    }
    EXPECT_EQ(PageRows(*pasted), expected);
    FreePageHolder(&pasted);
  }
  // Another program's picture.
  QImage picture(5, 2, QImage::Format_RGB32);
  // A 32-bit picture has to arrive as a bilevel page, with the pixel of level 10 taken as black.
  picture.fill(Qt::white);
  picture.setPixel(3, 1, qRgb(10, 10, 10));
  QGuiApplication::clipboard()->setImage(picture);
  PageHolder pasted = nullptr;
  ASSERT_EQ(CreatePageFromClipboard(&pasted), 0);
  EXPECT_EQ(PageRows(*pasted), (std::vector<std::string>{".....", "...#."}));
  FreePageHolder(&pasted);
}

TEST(PageDisplay, ClipboardBlocksAreChecked) {
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 12, 6));
  const QByteArray good = PackDib(page.GetImage());
  // Overwrites one header field of a good block. The bit count at offset 14 has two bytes; writing
  // four would run into the compression field at 16.
  auto with = [&](int offset, uint32_t value) {
    QByteArray bytes = good;
    std::memcpy(bytes.data() + offset, &value, offset == 14 ? 2 : 4);
    return bytes;
  };
  // Each invalid case spoils one thing, so a refusal has that one cause. Height 7 asks for a row
  // more than the block holds, and 3 colours are more than one bit per pixel can name.
  struct Case {
    const char* what;
    QByteArray bytes;
    bool valid;
  } cases[] = {
      {"whole", good, true},
      {"rows cut short", good.left(good.size() - 1), false},
      {"header only", good.left(40), false},
      {"header size past the block", with(0, 100000), false},
      {"palette count too large", with(32, 3), false},
      {"two bits per pixel", with(14, 2), false},
      {"no width", with(4, 0), false},
      {"taller than the block", with(8, 7), false},
      {"compressed", with(16, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckPackedDib(reinterpret_cast<const uint8_t*>(c.bytes.constData()), c.bytes.size(), nullptr), c.valid);
    PageHolder holder = nullptr;
    EXPECT_EQ(CreatePageFromDib(0, 0, 0, reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                                static_cast<uint32_t>(c.bytes.size()), &holder),
              c.valid ? 0 : -1);
    FreePageHolder(&holder);
  }
}

}  // namespace

namespace {

// An engraved page drawn at a quarter of its size keeps every staff line. With ORVANTA_PICTURES
// set, the picture is written there to be looked at.
TEST(PageDisplay, EngravedPageAtAQuarter) {
  CPageImage page;
  ASSERT_EQ(page.LoadPage(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif", 1, 0), PAGE_OK);
  ASSERT_EQ(page.SetZoom(25), PAGE_OK);
  RECT display{};
  page.GetDisplayRect(&display);
  QImage picture(display.right, display.bottom, QImage::Format_RGB32);
  {
    DrawContext dc(&picture);
    ASSERT_EQ(page.Draw(dc, -1, true), PAGE_OK);
  }
  // Eight times five makes 40 rows; a staff line lost or merged with its neighbour would lower the
  // count, while other dark rows may raise it.
  EXPECT_GE(DarkRows(picture, 128), 40) << "eight staves of five lines";
  if (const QByteArray folder = qgetenv("ORVANTA_PICTURES"); !folder.isEmpty())
    picture.save(QString::fromLocal8Bit(folder) + "/page_quarter.png");
}

}  // namespace
