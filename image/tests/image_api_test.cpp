/*
 * Checks what the OCR entry points hand to the recogniser and what they leave in the caller's
 * image. A fake service installs itself for its lifetime and keeps the pixels, resolutions and
 * progress range of its latest call, so it has to exist before OcrPage, OcrArea or OcrAreaFull
 * runs. The tests then compare that record with the source image, which must keep its pixels. The
 * last test covers the small accessors.
 */
#include <gtest/gtest.h>

#include "image/image_api.h"
#include "image/tests/test_images.h"
#include "image/text_recognizer_service.h"
#include "platform/testing/scoped_service.h"

namespace {

// Records what the recogniser was handed.
class FakeRecognizer : public TextRecognizerService {
 public:
  // A page comes without a progress range; -1 cannot be mistaken for the 0 to 100 that OcrAreaFull
  // passes.
  void OcrPageZones(ImageRecord* page) override { Take(page, -1, -1); }
  void AreaOcrDeskewed(ImageRecord* area, int start, int end) override { Take(area, start, end); }

  std::vector<std::string> rows;
  int dpiX = 0, dpiY = 0, start = 0, end = 0, calls = 0;

 private:
  void Take(ImageRecord* image, int s, int e) {
    rows = BilevelRows(image);
    dpiX = GetImageXResolution(image);
    dpiY = GetImageYResolution(image);
    start = s;
    end = e;
    ++calls;
  }
  // Declared last, so it is constructed after the fields that Take writes and destroyed before
  // them.
  ScopedService<TextRecognizerService> installed_{SetTextRecognizer, this};
};

}  // namespace

TEST(ImageApi, RecognitionGetsSquarePixels) {
  const struct {
    const char* name;
    int dpiX, dpiY;
    int despeckle;
    // The lower resolution is raised to the higher one by repeating pixels: at 100 by 200 dpi the
    // 10 columns become 20 and both resolutions read 200.
    std::vector<std::string> seen;
  } cases[] = {
      {"square pixels as they are", 300, 300, 0, {"..........", "...##.....", ".........#", ".........."}},
      {"100 across, 200 down: columns doubled", 100, 200, 0,
       {"....................", "......####..........", "..................##", "...................."}},
      {"200 across, 100 down: rows doubled", 200, 100, 0,
       {"..........", "..........", "...##.....", "...##.....", ".........#", ".........#", "..........", ".........."}},
      {"despeckled first: the corner speck goes", 300, 300, 1, {"..........", "...##.....", "..........", ".........."}},
  };
  for (const auto& c : cases) {
    ImageRecord* page = ImgNewEmpty();
    ASSERT_NO_FATAL_FAILURE(DrawBilevel(page, {"..........", "...##.....", ".........#", ".........."}));
    SetImageXResolution(page, c.dpiX);
    SetImageYResolution(page, c.dpiY);
    // Nonzero values, so that the clearing checked after the call is visible.
    page->offsetX = 4;
    page->angle = 0.5;
    page->stretched = 1;
    const auto before = BilevelRows(page);
    FakeRecognizer recognizer;
    EXPECT_EQ(OcrPage(page, c.despeckle), 0);
    EXPECT_EQ(recognizer.calls, 1);
    EXPECT_EQ(recognizer.rows, c.seen) << c.name;
    EXPECT_EQ(recognizer.dpiX, std::max(c.dpiX, c.dpiY)) << c.name;
    EXPECT_EQ(recognizer.dpiY, std::max(c.dpiX, c.dpiY)) << c.name;
    EXPECT_EQ(BilevelRows(page), before) << "the caller's pixels stay: " << c.name;
    EXPECT_EQ(page->offsetX, 0) << "its transform is cleared";
    EXPECT_EQ(page->angle, 0);
    EXPECT_EQ(page->stretched, 0);
    ImgDelete(page);
  }
}

TEST(ImageApi, AreasCarryTheirProgressRangeAndLoseSpecks) {
  ImageRecord* area = ImgNewEmpty();
  ASSERT_NO_FATAL_FAILURE(
      DrawBilevel(area, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}));
  FakeRecognizer recognizer;
  EXPECT_EQ(OcrArea(area, 1, 20, 40), 0);
  EXPECT_EQ(recognizer.start, 20);
  EXPECT_EQ(recognizer.end, 40);
  EXPECT_EQ(recognizer.rows[3], ".......") << "the speck is gone from the copy";
  EXPECT_EQ(BilevelRows(area)[3], "...#...");
  EXPECT_EQ(OcrAreaFull(area, 0), 0);
  EXPECT_EQ(recognizer.start, 0);
  EXPECT_EQ(recognizer.end, 100);
  EXPECT_EQ(recognizer.rows[3], "...#...");
  ImgDelete(area);
  // A null page also returns 0 but never reaches the recogniser: the count stays at the two area
  // calls.
  EXPECT_EQ(OcrPage(nullptr, 0), 0);
  EXPECT_EQ(recognizer.calls, 2);
}

TEST(ImageApi, Accessors) {
  // Height comes first: this image is 12 wide and 7 high, and ImgGetSize returns the height.
  ImageRecord* image = ImgNew(7, 12);
  int width = 0, height = 0;
  EXPECT_EQ(ImgGetSize(image, &width, &height), 7);
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 7);
  EXPECT_EQ(ImgGetBitCount(image), 1);
  EXPECT_EQ(ImgGetBitCount(nullptr), 0);
  EXPECT_EQ(ImgGetBits(image), image->bits);
  EXPECT_EQ(ImgGetBitmapInfo(image), image->dib);
  EXPECT_EQ(ImgSaveMultipage(nullptr, nullptr, 0, IMG_FORMAT_TIFF_RAW), IMG_UNSUPPORTED);
  ImgDelete(image);
}
