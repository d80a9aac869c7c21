/*
 * Pins down the memory layout of an image, the conversion of its resolution, the copying and
 * composing of its transform, and who owns a bitmap once it is in a list. Allocation failures are
 * forced to check that they come back as a null pointer or a status. The last tests cover the
 * reporting of messages and errors. The error callback and the verbosity are shared by the whole
 * process, so a test that changes them puts the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/image_list.h"
#include "image/library_report.h"
#include "image/tests/test_images.h"

// Rows are padded to a multiple of 4 bytes: 33 bilevel pixels need 5 bytes and take 8, 5 RGB
// pixels need 15 and take 16, and 9 pixels of 4 bits need 5 and take 8.
TEST(ImageRecord, StrideAndSizeByTypeAndWidth) {
  const struct {
    int type, width, height;
    uint32_t stride, clrUsed;
    int bitCount;
  } cases[] = {
      {IMAGE_BILEVEL, 1, 1, 4, 2, 1},    {IMAGE_BILEVEL, 32, 3, 4, 2, 1},  {IMAGE_BILEVEL, 33, 2, 8, 2, 1},
      {IMAGE_GRAY, 1, 1, 4, 256, 8},     {IMAGE_GRAY, 5, 2, 8, 256, 8},    {IMAGE_RGB24, 1, 1, 4, 0, 24},
      {IMAGE_RGB24, 5, 3, 16, 0, 24},    {IMAGE_PALETTE8, 4, 1, 4, 256, 8}, {IMAGE_GRAY4, 9, 2, 8, 16, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
    ScopedImage image;
    ASSERT_EQ(CreateImage(image.get(), c.height, c.width, c.type), 0);
    const BitmapInfoHeader* h = GetImageHeader(image.get());
    EXPECT_EQ(GetImageStride(image.get()), c.stride);
    EXPECT_EQ(h->biSizeImage, c.stride * c.height);
    EXPECT_EQ(h->biClrUsed, c.clrUsed);
    EXPECT_EQ(h->biBitCount, c.bitCount);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(GetImageXResolution(image.get()), 200);
    // The block holds the 40-byte header, then 4 bytes for each palette entry, then the pixels:
    // they start at byte 48 for a bilevel image, and at byte 40 for RGB, which has no palette.
    EXPECT_EQ(image.record.bits, image.record.dib + 40 + 4 * c.clrUsed);
    // Row 0 is the last stored row; every row lies inside the block.
    EXPECT_EQ(GetImageRow(image.get(), 0), image.record.bits + (c.height - 1) * c.stride);
    EXPECT_EQ(GetImageRow(image.get(), c.height - 1), image.record.bits);
    // Rows are stored bottom-up, so going one row down the picture goes back one stride in memory.
    EXPECT_EQ(GetImageRowStep(image.get()), -static_cast<ptrdiff_t>(c.stride));
  }
}

TEST(ImageRecord, TypeCodes) {
  ImageRecord image{};
  // An unknown type must leave the record without a bitmap, as there is then nothing to free.
  EXPECT_EQ(CreateImage(&image, 4, 4, 5), IMG_UNSUPPORTED);
  EXPECT_EQ(image.dib, nullptr);
  EXPECT_EQ(GetImageType(&image), IMG_UNSUPPORTED) << "a record without a bitmap";

  for (int type = 0; type <= 4; ++type) {
    ScopedImage created;
    ASSERT_EQ(CreateImage(created.get(), 2, 2, type), 0);
    // A new 8-bit palette image starts with a gray ramp and is therefore reported as gray; the
    // stored type is not kept apart from the palette.
    EXPECT_EQ(GetImageType(created.get()), type == IMAGE_PALETTE8 ? IMAGE_GRAY : type) << type;
  }
  ScopedImage palette;
  ASSERT_EQ(CreateImage(palette.get(), 2, 2, IMAGE_PALETTE8), 0);
  // One entry off the ramp is enough to make it a palette image.
  GetImagePalette(palette.get())[17].rgbGreen = 3;
  EXPECT_EQ(GetImageType(palette.get()), IMAGE_PALETTE8);
  EXPECT_FALSE(IsGrayRamp(palette.get()));

  ScopedImage bilevel;
  ASSERT_EQ(CreateImage(bilevel.get(), 1, 1, IMAGE_BILEVEL), 0);
  const RgbQuad* p = GetImagePalette(bilevel.get());
  EXPECT_EQ(p[0].rgbRed + p[0].rgbGreen + p[0].rgbBlue, 765) << "entry 0 white";
  EXPECT_EQ(p[1].rgbRed + p[1].rgbGreen + p[1].rgbBlue, 0) << "entry 1 black";
}

TEST(ImageRecord, ResolutionConvertsWithFactor39) {
  ScopedImage image;
  ASSERT_EQ(CreateImage(image.get(), 1, 1, IMAGE_BILEVEL), 0);
  SetImageXResolution(image.get(), 300);
  EXPECT_EQ(GetImageHeader(image.get())->biXPelsPerMeter, 11700);
  EXPECT_EQ(GetImageXResolution(image.get()), 300);
  // 11811 / 39 is 302.8, and the fraction is dropped.
  SetImageYPelsPerMeter(image.get(), 11811);
  EXPECT_EQ(GetImageYResolution(image.get()), 302);
}

TEST(ImageRecord, CopyKeepsPixelsPaletteAndTransform) {
  ScopedImage source;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), {"#..#.", ".##..", "....#"}));
  SetImageXPelsPerMeter(source.get(), 11811);
  source.record.offsetX = 3.5;
  source.record.angle = 0.25;
  source.record.stretched = 1;
  ScopedImage copy;
  ASSERT_EQ(CopyImage(copy.get(), source.get()), 0);
  EXPECT_EQ(BilevelRows(copy.get()), BilevelRows(source.get()));
  // The resolution passes through whole dots per inch, so 11811 per metre becomes 302 dpi and then
  // 11778: a copy need not repeat the header value exactly.
  EXPECT_EQ(GetImageHeader(copy.get())->biXPelsPerMeter, 302 * 39) << "copied as dots per inch";
  EXPECT_EQ(copy.record.offsetX, 3.5);
  EXPECT_EQ(copy.record.angle, 0.25);
  EXPECT_EQ(copy.record.stretched, 1);
  EXPECT_NE(copy.record.dib, source.record.dib);

  ScopedImage palette;
  ASSERT_EQ(CreateImage(palette.get(), 1, 1, IMAGE_PALETTE8), 0);
  GetImagePalette(palette.get())[5] = {1, 2, 3, 0};
  ScopedImage paletteCopy;
  ASSERT_EQ(CopyImage(paletteCopy.get(), palette.get()), 0);
  EXPECT_EQ(GetImageType(paletteCopy.get()), IMAGE_PALETTE8);
  EXPECT_EQ(GetImagePalette(paletteCopy.get())[5].rgbRed, 3);
}

TEST(ImageRecord, TransformComposes) {
  // A point of the first image maps through both derivations to the same place as through the
  // composed transform.
  ImageRecord first{}, second{}, third{};
  // The first record is all zero, so the second holds just its own step, while the third holds
  // both steps combined, with angle 0.3 - 0.1 = 0.2.
  UpdateImageTransform(&first, &second, 10, 20, 0.3);
  UpdateImageTransform(&second, &third, -4, 7, -0.1);
  auto map = [](const ImageRecord& r, double a, double x, double y) {
    (void)r;
    return std::pair{std::cos(a) * x + std::sin(a) * y, std::cos(a) * y - std::sin(a) * x};
  };
  const double x = 5, y = 9;
  auto [x1, y1] = map(second, 0.3, x, y);
  // Each step turns about the origin first and shifts afterwards; the other order would give
  // different offsets.
  x1 += 10, y1 += 20;
  auto [x2, y2] = map(third, -0.1, x1, y1);
  x2 += -4, y2 += 7;
  auto [xc, yc] = map(third, third.angle, x, y);
  EXPECT_NEAR(xc + third.offsetX, x2, 1e-9);
  EXPECT_NEAR(yc + third.offsetY, y2, 1e-9);
  EXPECT_DOUBLE_EQ(third.angle, 0.2);
}

TEST(ImageRecord, HeapRecordsAndWrappedDib) {
  ImageRecord* image = ImgNew(10, 20);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(GetImageType(image), IMAGE_BILEVEL);
  SetBilevelPixel(GetImageRow(image, 2), 5);
  // The wrapping record points into the bitmap of the first image. It is released with
  // ImgFreeMemory, which must leave that bitmap alone, because ImgDelete still has to free it.
  ImageRecord* wrap = ImgWrapDib(image->dib);
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->bits, image->bits);
  EXPECT_EQ(wrap->topRow, image->topRow);
  EXPECT_EQ(wrap->stride, image->stride);
  EXPECT_TRUE(GetBilevelPixel(GetImageRow(wrap, 2), 5));
  ImgFreeMemory(wrap);
  ImgDelete(image);

  ImgFailNextAllocations(1);
  EXPECT_EQ(ImgNew(10, 20), nullptr);
  ImgFailNextAllocations(2);
  EXPECT_EQ(ImgNew(10, 20), nullptr) << "the bitmap fails after the record";
  // Back to 0, so that no failure stays armed for later tests.
  ImgFailNextAllocations(0);
}

TEST(ImageList, GrowsBy128AndOwnsItsRecords) {
  ItemList* list = NewImageList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetListCount(list), 0);
  EXPECT_EQ(GetListItem(list, 0), nullptr);
  for (int i = 0; i < 129; ++i) {
    ImageRecord page{};
    // The width i + 1 identifies each page: item 128 must be 129 wide.
    ASSERT_EQ(CreateImage(&page, 1, i + 1, IMAGE_BILEVEL), 0);
    // The local record is not freed here: after a successful call its bitmap is the list's to
    // release.
    ASSERT_EQ(PutInShell(list, &page), 0);
    // The array is enlarged only when it is full: the 128th page still fits, and the 129th takes
    // the capacity to 256.
    EXPECT_EQ(list->capacity, i < 128 ? 128 : 256) << i;
  }
  EXPECT_EQ(GetListCount(list), 129);
  EXPECT_EQ(GetImageWidth(GetListItem(list, 128)), 129);
  EXPECT_EQ(GetListItem(list, 129), nullptr);
  EXPECT_EQ(GetListItem(list, -1), nullptr);
  FreeImageList(list);  // AddressSanitizer runs catch a leak or a double free here
}

TEST(ImageList, OutOfMemoryIsReportedAndDoesNotEndTheProcess) {
  // Static, so that the callback below can write to it without a capture.
  static std::string reported;
  // This callback returns where the default one throws, which lets PutInShell go on and return its
  // status.
  auto previous = SetLibraryErrorCallback([](const char* function, const char* format, va_list args) {
    reported = function;
    PrintLibraryError(function, format, args);
  });
  ItemList* list = NewImageList();
  ImageRecord page{};
  ASSERT_EQ(CreateImage(&page, 1, 1, IMAGE_BILEVEL), 0);
  // An empty list has no array yet, so the first allocation is the array's and AddImage reports
  // the failure. The page stays with the caller and can be put in again.
  ImgFailNextAllocations(1);
  EXPECT_EQ(PutInShell(list, &page), IMG_FAILURE);
  EXPECT_EQ(reported, "AddImage");
  EXPECT_EQ(GetListCount(list), 0);
  ASSERT_EQ(PutInShell(list, &page), 0);
  ImgFailNextAllocations(1);
  EXPECT_EQ(PutInShell(list, &page), IMG_FAILURE) << "the array has room, the record fails";
  EXPECT_EQ(reported, "PutInShell");
  EXPECT_EQ(GetListCount(list), 1);
  FreeImageList(list);
  // Without this the recording callback would still be installed when the default one is tested.
  SetLibraryErrorCallback(previous);
}

TEST(LibraryReport, VerbosityFiltersMessagesAndStatusesHaveTexts) {
  MessageLog log;
  ReportLibraryMessage("Fn", 2, "warning %d", 7);
  EXPECT_TRUE(MessageLog::Lines().empty()) << "level 2 is above the verbosity of 1";
  ReportLibraryMessage("Fn", 1, "failure %d", 8);
  ASSERT_EQ(MessageLog::Lines().size(), 1u);
  EXPECT_EQ(MessageLog::Lines()[0], "1 Fn: failure 8");
  const int old = SetLibraryVerbosity(3);
  ReportLibraryMessage("Fn", 3, "note");
  EXPECT_EQ(MessageLog::Lines().size(), 2u);
  SetLibraryVerbosity(old);

  for (int status : {0, -1, -2, -4, -5}) EXPECT_NE(ImageStatusText(status), nullptr) << status;
  // The statuses with a text have a gap at -3, so callers must expect a null pointer.
  EXPECT_EQ(ImageStatusText(-3), nullptr);

  int code = 5, line = 5;
  long a = 5, b = 5;
  char name[8] = "keep";
  // With no error stored under this index the code becomes -1 and the numbers 0, but the name
  // buffer is not written, so its old text remains.
  GetImageErrorEntry(3, &code, name, sizeof name, &line, &a, &b);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(line + a + b, 0);
  EXPECT_STREQ(name, "keep");
}

TEST(LibraryReport, DefaultErrorCallbackThrowsInsteadOfExiting) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(ReportLibraryError("AddImage", "Out of %s", "memory"), ImageLibraryAbort);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "AddImage: Out of memory.\n");
}
