#include <gtest/gtest.h>

#include <QPainter>

#include "image/document/page_thumbnail.h"
#include "image/image_api.h"
#include "image/page/tests/page_fixtures.h"
#include "platform/testing/scratch_dir.h"

namespace {

TEST(PageThumbnail, ReductionFactor) {
  const struct {
    int width, height, clientWidth, clientHeight, factor;
  } cases[] = {
      {2480, 3508, 103, 199, 24},  // picture 103 × 146
      {210, 50, 100, 100, 3},      // 210 / 2 = 105 does not fit
      {50, 40, 100, 100, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageThumbnail::ReductionFactor(c.width, c.height, c.clientWidth, c.clientHeight), c.factor)
        << c.width << "x" << c.height;
  }
  PageThumbnail control;
  control.resize(103, 199);
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 2480, 3508, {QRect(100, 100, 2000, 3)}));
  EXPECT_EQ(control.SetPageImage(&page, false), 1);
  EXPECT_EQ(control.Factor(), 24);
  EXPECT_EQ(control.ThumbnailSize(), QSize(103, 146));
  EXPECT_EQ(control.Picture().size(), QSize(103, 146));
}

TEST(PageThumbnail, AreaReductionWithTheContrastCurve) {
  struct Case {
    const char* what;
    std::vector<QRect> black;
    int lineGrey, darkGrey;
  } cases[] = {
      // One line of one pixel in a white 8 × 8 block, the blackest of the page: full black.
      {"line alone", {QRect(0, 3, 8, 1)}, 0, 255},
      // Beside a black block the line's level 31 of 255 gives x = 1 − 31 / 255 and
      // g = trunc((1 − x²) × 255) = 58.
      {"line beside a black block", {QRect(0, 3, 8, 1), QRect(8, 8, 8, 8)}, 255 - 58, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, 16, 16, c.black));
    const ImageRecord* image = page.GetImage();
    const QImage picture = PageThumbnail::Render1Bit(image->bits, 16, 16, static_cast<int>(image->stride), 8);
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(qGray(picture.pixel(0, 0)), c.lineGrey);
    EXPECT_EQ(qGray(picture.pixel(1, 1)), c.darkGrey);
    EXPECT_EQ(qGray(picture.pixel(1, 0)), 255);
  }
  // A page without black is white.
  CPageImage white;
  ASSERT_NO_FATAL_FAILURE(MakePage(white, 16, 16));
  const QImage picture = PageThumbnail::Render1Bit(white.GetImage()->bits, 16, 16, 4, 8);
  EXPECT_EQ(qGray(picture.pixel(0, 0)), 255);
}

TEST(PageThumbnail, LibraryImagesAndPageImagesLookAlike) {
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 64, 64, {QRect(8, 8, 20, 4), QRect(40, 30, 3, 30)}));
  ImageRecord* library = ImgCrop(page.GetImage(), 0, 0, 64, 64);
  ImgInvert(library);
  const auto libraryRows = BilevelRows(library);
  PageThumbnail a, b;
  a.resize(16, 16);
  b.resize(16, 16);
  ASSERT_EQ(a.SetPageImage(&page, false), 1);
  ASSERT_EQ(b.SetImage(library), 1);
  EXPECT_EQ(a.Picture(), b.Picture());
  EXPECT_EQ(BilevelRows(library), libraryRows) << "the library image is inverted back";
  ImgDelete(library);
}

TEST(PageThumbnail, ContentRectIgnoresSpecks) {
  CPageImage page;
  std::vector<QRect> black = {QRect(10, 2, 3, 3)};  // a speck three rows high at the top
  for (int x = 65; x < 192; x += 4) black.push_back(QRect(x, 80, 1, 121));  // rows 80 to 200
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 256, 256, black));
  PageThumbnail control;
  control.resize(256, 256);
  ASSERT_EQ(control.SetPageImage(&page, true), 1);
  ASSERT_EQ(control.Factor(), 1);
  RECT content{};
  ASSERT_TRUE(control.FindContentRect(&content));
  // First step: strips 8 to 23 and the seventh inked rows 86 and 194 give (64, 86, 184, 194);
  // the second narrows it to (64, 92, 176, 187); then the margin 256 / 32.
  EXPECT_EQ(content.left, 56);
  EXPECT_EQ(content.top, 84);
  EXPECT_EQ(content.right, 184);
  EXPECT_EQ(content.bottom, 195);
}

TEST(PageThumbnail, SetPageAndClear) {
  ScratchDir dir;
  const std::string file = dir.file(QStringLiteral("page.tif")).toStdString();
  ASSERT_TRUE(WriteRowsTiff(file, {{"##......", "........", "........", "......##"}}, PHOTOMETRIC_MINISWHITE));
  PageThumbnail control;
  control.resize(8, 4);
  EXPECT_EQ(control.SetPage(file.c_str(), 1), 1);
  EXPECT_TRUE(control.HasPicture());
  EXPECT_EQ(control.SetPage(file.c_str(), 2), 0) << "no such page";
  EXPECT_FALSE(control.HasPicture());
  EXPECT_EQ(control.SetPage(file.c_str(), 1), 1);
  EXPECT_EQ(control.SetPage(nullptr, 1), 0);
  EXPECT_FALSE(control.HasPicture());

  // Painted centred on the button face; selected, as a negative.
  control.resize(20, 10);
  control.SetPage(file.c_str(), 1);
  for (const bool selected : {false, true}) {
    control.SetSelected(selected);
    QImage shot(control.size(), QImage::Format_RGB32);
    control.render(&shot);
    EXPECT_EQ(qGray(shot.pixel(6, 3)), selected ? 255 : 0) << selected;
    EXPECT_EQ(qGray(shot.pixel(8, 3)), selected ? 0 : 255) << selected;
    EXPECT_EQ(shot.pixel(0, 0), control.palette().button().color().rgb());
  }
}

}  // namespace

namespace {

// An engraved page in a dialog-sized control: the staff lines stay visible as dark rows. With
// ORVANTA_PICTURES set, the pictures are written there to be looked at.
TEST(PageThumbnail, EngravedPage) {
  const std::string file = ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif";
  CPageImage page;
  ASSERT_EQ(page.LoadPage(file.c_str(), 1, 0), PAGE_OK);
  PageThumbnail control;
  control.resize(103, 199);
  ASSERT_EQ(control.SetPageImage(&page, false), 1);
  const QImage& picture = control.Picture();
  EXPECT_GE(DarkRows(picture, 224), 10) << "staff lines across the page";
  if (const QByteArray folder = qgetenv("ORVANTA_PICTURES"); !folder.isEmpty()) {
    control.SetSelected(true);
    QImage shot(control.size(), QImage::Format_RGB32);
    control.render(&shot);
    picture.save(QString::fromLocal8Bit(folder) + "/thumbnail.png");
    shot.save(QString::fromLocal8Bit(folder) + "/thumbnail_selected.png");
  }
}

}  // namespace
