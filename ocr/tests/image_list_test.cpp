/*
 * Checks lists of page images: adding pages in memory, reading TIFF and BMP files into lists, and
 * writing lists back. Helpers build one-row pages whose widths tell them apart, save them in a
 * scratch folder and read them through an open handle. Other reads go by path. Pages come back
 * either as stored or turned bilevel, and then an optional prompt may change the threshold. The
 * prompt and the tests share two static values: the level proposed and the level answered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image/bmp_file.h"
#include "image/library_report.h"
#include "image/threshold_prompt.h"
#include "image/tiff_file.h"
#include "image_fixture.h"
#include "ocr/image_list.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// One-row pages of (type, width); a grey page is white but for a first pixel of 30, which puts
// its automatic threshold level at 50.
ItemList* PagesOf(std::initializer_list<std::pair<int, int>> pages) {
  ItemList* list = NewImageList();
  for (auto [type, width] : pages) {
    ImageRecord page{};
    CreateImage(&page, 1, width, type);
    if (type == IMAGE_GRAY) {
      std::fill(GetImageBits(&page), GetImageBits(&page) + GetImageStride(&page), 255);
      // Set after the fill, which would overwrite it. The fill covers one stride, and that is the
      // whole image because the page has one row.
      GetImageRow(&page, 0)[0] = 30;
    }
    // The list takes the pixels over, so the local record goes out of scope without being freed.
    PutInShell(list, &page);
  }
  return list;
}

// A TIFF file of a bilevel page 10 wide and then a 24-bit colour page 20 wide, which the image
// library does not read.
void WriteColourTiff(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  const struct {
    uint32_t width;
    uint16_t bits, samples, photometric;
  } pages[] = {{10, 1, 1, PHOTOMETRIC_MINISWHITE}, {20, 8, 3, PHOTOMETRIC_RGB}};
  for (const auto& p : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u);
    // Long enough for the wider page: 20 pixels of 3 samples at 8 bits take 60 bytes, while the
    // bilevel page needs 2.
    std::vector<uint8_t> row(64, 0);
    ASSERT_GE(TIFFWriteScanline(tiff, row.data(), 0, 0), 0);
    // Ends the current page, so the tags set in the next round belong to a new one.
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
}

// The pages of a TIFF file through an open handle, converted or not.
ItemList* ReadThroughHandle(const std::string& path, bool convert, ThresholdLevelPrompt ask = nullptr) {
  // Null means either that the file did not open or that its pages could not be read. The handle
  // is closed before the list is returned, so what the tests check must not depend on the open
  // file. The prompt is used only when converting.
  TiffHandle* file = TiffOpenRead(path.c_str());
  if (!file) return nullptr;
  ItemList* list = convert ? ReadTiffPagesConverted(file, ask) : ReadTiffPages(file);
  TiffClose(file);
  return list;
}

// Listing the folder opens a descriptor of its own, which is counted too. The number is therefore
// only useful compared with another call's.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The prompt is passed as a plain function with no object, so what it records and answers lives in
// statics that outlast each test. Only the recorded level is reset in SetUp; a test that depends
// on the answer sets it first.
class ImageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stands for "not asked", so a test can tell that no prompt was made.
    askedLevel() = -1;
  }

  static int& askedLevel() {
    static int level;
    return level;
  }
  static int& answer() {
    static int level = 90;
    return level;
  }

  std::string Path(const char* name) const { return dir_.file(name).toStdString(); }

  std::vector<int32_t> Widths(const ItemList* list) {
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < GetListCount(list); ++i) widths.push_back(GetImageWidth(GetListItem(list, i)));
    return widths;
  }

  // Writes the pages to a TIFF file with the compression.
  void WriteTiff(const std::string& path, std::initializer_list<std::pair<int, int>> pages, int compression) {
    ItemList* list = PagesOf(pages);
    // A failed assertion leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(WriteTiffPages(path.c_str(), list, compression), 0) << path;
    FreeImageList(list);
  }

 private:
  ScratchDir dir_;

 protected:
  // The threshold question, as the dialog answers it.
  static int Ask(int proposed) {
    askedLevel() = proposed;
    return answer();
  }
};

}  // namespace

TEST_F(ImageListTest, PutInShellTakesOverThePixels) {
  ItemList* list = NewImageList();
  ImageRecord page{};
  ASSERT_EQ(CreateImage(&page, 2, 3, IMAGE_BILEVEL), 0);
  ASSERT_EQ(PutInShell(list, &page), 0);
  EXPECT_EQ(GetImageBits(GetListItem(list, 0)), GetImageBits(&page)) << "the record is copied, the pixels are not";
  EXPECT_EQ(list->capacity, 128);
  // With one page in the list, index 1 is just past the end and -1 just before the start; both
  // give null.
  EXPECT_EQ(GetListItem(list, 1), nullptr);
  EXPECT_EQ(GetListItem(list, -1), nullptr);
  // Adds 128 pages to the first, 129 in all: one more than the initial capacity of 128, so the
  // list has to grow to 256.
  for (int i = 1; i < 129; ++i) {
    ImageRecord more{};
    CreateImage(&more, 1, 1, IMAGE_BILEVEL);
    ASSERT_EQ(PutInShell(list, &more), 0);
  }
  EXPECT_EQ(list->capacity, 256);

  ReportCapture reports;
  ImageRecord spare{};
  CreateImage(&spare, 1, 1, IMAGE_BILEVEL);
  // Armed after the spare image is created, so the failure hits PutInShell. The list has room for
  // 256 and holds 129, so it is not growth that fails here.
  ImgFailNextAllocations(1);
  EXPECT_EQ(PutInShell(list, &spare), -1);
  ImgFailNextAllocations(0);
  EXPECT_THAT(reports.errors(), ::testing::ElementsAre("PutInShell: Out of memory"));
  EXPECT_EQ(list->count, 129);
  // A failed add leaves the pixels with the caller, who still has to free them.
  FreeImageData(&spare);
  FreeImageList(list);

  // A shallow free leaves the pixels to their owner.
  ImageRecord owned{};
  CreateImage(&owned, 1, 8, IMAGE_BILEVEL);
  // A marker that must still be readable once the borrowing list is gone.
  GetImageRow(&owned, 0)[0] = 0x81;
  ItemList* borrowed = NewImageList();
  PutInShell(borrowed, &owned);
  FreeImageListShallow(borrowed);
  EXPECT_EQ(GetImageRow(&owned, 0)[0], 0x81);
  FreeImageData(&owned);
}

TEST_F(ImageListTest, ReadsEveryTiffPage) {
  const std::string three = Path("three.tif");
  ASSERT_NO_FATAL_FAILURE(
      WriteTiff(three, {{IMAGE_BILEVEL, 10}, {IMAGE_GRAY, 20}, {IMAGE_BILEVEL, 30}}, TIFF_UNCOMPRESSED));
  ItemList* list = ReadThroughHandle(three, false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Widths(list), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(GetImageType(GetListItem(list, 1)), IMAGE_GRAY) << "read as they are";
  FreeImageList(list);

  const std::string colour = Path("colour.tif");
  ASSERT_NO_FATAL_FAILURE(WriteColourTiff(colour));
  ReportCapture reports;
  // The bilevel first page is readable, yet the result is null: one bad page fails the whole read
  // instead of giving a shorter list.
  EXPECT_EQ(ReadThroughHandle(colour, false), nullptr) << "the second page cannot be read";
  EXPECT_EQ(ReadTiffPages(nullptr), nullptr);
}

TEST_F(ImageListTest, ConvertedPagesAreBilevel) {
  const std::string mixed = Path("mixed.tif");
  ASSERT_NO_FATAL_FAILURE(WriteTiff(mixed, {{IMAGE_BILEVEL, 10}, {IMAGE_GRAY, 20}}, TIFF_UNCOMPRESSED));
  const std::string colour = Path("colour.tif");
  ASSERT_NO_FATAL_FAILURE(WriteColourTiff(colour));

  ItemList* list = ReadThroughHandle(mixed, true);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(list, 1)), IMAGE_BILEVEL);
  EXPECT_TRUE(Black(GetListItem(list, 1), 0, 0)) << "30 is below the automatic level 50";
  EXPECT_FALSE(Black(GetListItem(list, 1), 1, 0));
  // Without a prompt the automatic level is used and nobody is asked.
  EXPECT_EQ(askedLevel(), -1);
  FreeImageList(list);

  answer() = 30;  // the user lowers the level in the dialog
  list = ReadThroughHandle(mixed, true, &Ask);
  ASSERT_NE(list, nullptr);
  // The prompt is offered the automatic level of 50, but its answer of 30 is what decides the
  // pixels.
  EXPECT_EQ(askedLevel(), 50);
  EXPECT_FALSE(Black(GetListItem(list, 1), 0, 0)) << "30 is not below 30";
  FreeImageList(list);

  ReportCapture reports;
  EXPECT_EQ(ReadThroughHandle(colour, true), nullptr);
}

TEST_F(ImageListTest, FilePagesTryBmpThenTiff) {
  ReportCapture reports;
  const std::string bmpPath = Path("page.bmp"), tiffPath = Path("pages.tif");
  ItemList* bmpPage = PagesOf({{IMAGE_BILEVEL, 77}});
  ASSERT_TRUE(SaveBmpFile(bmpPath.c_str(), bmpPage));
  FreeImageList(bmpPage);
  ASSERT_NO_FATAL_FAILURE(WriteTiff(tiffPath, {{IMAGE_GRAY, 5}, {IMAGE_GRAY, 6}}, TIFF_PACKBITS));

  uint16_t compression = 0;
  ItemList* bmp = ReadImageFilePages(bmpPath.c_str(), &compression, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(Widths(bmp), (std::vector<int32_t>{77}));
  EXPECT_EQ(compression, 0);
  FreeImageList(bmp);

  // Counted before the read and again while the list is still held, so a handle left open would
  // show as one more.
  const int descriptors = OpenDescriptors();
  ItemList* tiff = ReadImageFilePages(tiffPath.c_str(), &compression, nullptr);
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(compression, TIFF_PACKBITS);
  EXPECT_EQ(GetImageType(GetListItem(tiff, 0)), IMAGE_BILEVEL);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the file is closed";
  FreeImageList(tiff);

  // Without the prompt argument the pages keep their stored type; passing it, even as null, asks
  // for bilevel pages.
  ItemList* raw = ReadImageFilePages(tiffPath.c_str(), &compression);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(raw, 1)), IMAGE_GRAY);

  EXPECT_EQ(ReadImageFilePages(Path("missing.tif").c_str(), &compression), nullptr);

  const std::string out = Path("out.tif");
  EXPECT_EQ(WriteTiffPages(out.c_str(), raw, TIFF_PACKBITS), 0);
  // Cleared so that the value checked below has to come from the file just written, not from the
  // earlier read.
  compression = 0;
  ItemList* written = ReadImageFilePages(out.c_str(), &compression);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(Widths(written), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(compression, TIFF_PACKBITS);
  FreeImageList(written);
  EXPECT_EQ(WriteTiffPages(out.c_str(), raw, 2), IMG_UNSUPPORTED) << "not a compression the pages are written with";
  EXPECT_EQ(WriteTiffPages(Path("readonly/out.tif").c_str(), raw, TIFF_CCITT_G4), -1);

  const std::string first = Path("first.bmp");
  EXPECT_EQ(SaveFirstPageBmp(first.c_str(), raw), 0);
  ItemList* saved = ReadImageFilePages(first.c_str(), &compression);
  ASSERT_NE(saved, nullptr);
  // The list holds pages 5 and 6 wide; only the first goes into the BMP.
  EXPECT_EQ(Widths(saved), (std::vector<int32_t>{5}));
  EXPECT_EQ(GetImageType(GetListItem(saved, 0)), IMAGE_GRAY);
  FreeImageList(saved);
  saved = ReadImageFilePages(first.c_str(), &compression, nullptr);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(saved, 0)), IMAGE_BILEVEL) << "a grey BMP read for recognition";
  FreeImageList(saved);
  EXPECT_EQ(SaveFirstPageBmp(Path("readonly/first.bmp").c_str(), raw), -2);
  FreeImageList(raw);
}

TEST_F(ImageListTest, MissingAndUnwritableFiles) {
  ReportCapture reports;
  // An arbitrary value that must survive: a file that cannot be opened leaves the caller's
  // compression untouched.
  uint16_t compression = 7;
  EXPECT_EQ(ReadImageFilePages("/nonexistent.tif", &compression, &Ask), nullptr);
  EXPECT_EQ(compression, 7);
  ItemList* list = NewImageList();
  EXPECT_EQ(WriteTiffPages("/nonexistent/x.tif", list, 4), -1);
  EXPECT_EQ(SaveFirstPageBmp("/nonexistent/x.bmp", list), -2);
  FreeImageList(list);
}
