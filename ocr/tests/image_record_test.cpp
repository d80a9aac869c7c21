/*
 * Checks how image records are sized, cleared and freed, how a grey image becomes bilevel, and
 * what the default report handlers write to stderr at different verbosity levels.
 */
#include <gtest/gtest.h>

#include "ocr/image_record.h"
#include "ocr/library_report.h"

using namespace ocr;

TEST(ImageRecord, CreateSizesRowsByType) {
  // Rows are padded to a multiple of 4 bytes: 33 bilevel pixels need 5 bytes and take 8, and 3
  // colour pixels need 9 and take 12.
  const struct {
    int32_t width, type, stride;
  } cases[] = {
      {1, kImageBilevel, 4}, {32, kImageBilevel, 4}, {33, kImageBilevel, 8}, {5, kImageGrey, 8},
      {3, kImageColour, 12}, {9, kImage4Bit, 8},     {4, kImagePalette, 4},
  };
  for (const auto& c : cases) {
    ImageRecord image;
    ASSERT_EQ(CreateImage(&image, 3, c.width, c.type), 0) << c.width << " type " << c.type;
    EXPECT_EQ(image.stride, c.stride) << c.width << " type " << c.type;
    EXPECT_EQ(GetImageType(&image), c.type);
    for (int32_t i = 0; i < image.stride * 3; ++i) ASSERT_EQ(image.bits[i], 0);
    FreeImageData(&image);
    EXPECT_EQ(GetImageType(&image), kImageNoData);
  }
  ImageRecord image;
  EXPECT_EQ(CreateImage(&image, 2, 2, 5), kImageNoData);
  EXPECT_EQ(image.bits, nullptr);
  // The height comes before the width, so this asks for an image with no rows.
  EXPECT_EQ(CreateImage(&image, 0, 2, kImageBilevel), kImageNoData);
}

TEST(ImageRecord, ThresholdMakesDarkerValuesBlack) {
  ImageRecord grey;
  ASSERT_EQ(CreateImage(&grey, 1, 4, kImageGrey), 0);
  const uint8_t values[] = {0, 126, 127, 255};
  for (int i = 0; i < 4; ++i) grey.bits[i] = values[i];
  grey.xResolution = 300;
  grey.angle = 0.5;
  ImageRecord bilevel;
  ASSERT_EQ(ThresholdImage(&bilevel, &grey, 127), 0);
  EXPECT_EQ(GetImageType(&bilevel), kImageBilevel);
  // Only 0 and 126 are below 127, so the first two pixels are black. Black is a set bit and the
  // leftmost pixel is the highest bit: 11000000 is 0xC0.
  EXPECT_EQ(bilevel.bits[0], 0xC0);
  EXPECT_EQ(bilevel.xResolution, 300);
  EXPECT_EQ(bilevel.angle, 0.5);
  EXPECT_EQ(ThresholdImage(&grey, &bilevel, 127), kImageNoData) << "only grey images";
  FreeImageData(&bilevel);
  FreeImageData(&grey);
}

TEST(LibraryReport, DefaultHandlersWriteAndReturn) {
  testing::internal::CaptureStderr();
  ReportLibraryError("IsInDict", "Out of memory (%d)", 2);
  ReportLibraryMessage("AddShape", 1, "Plus de memoire");
  ReportLibraryMessage("AddShape", 2, "not shown at verbosity 1");
  // Returns the previous level, which is put back below so later tests are not affected.
  const int old = SetLibraryVerbosity(3);
  ReportLibraryMessage("Zone", 3, "progress");
  SetLibraryVerbosity(old);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IsInDict: Out of memory (2).\n"
            "**** AddShape: Plus de memoire.\n"
            "  ** Zone: progress.\n");
}
