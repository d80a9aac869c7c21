#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ocr/image_list.h"
#include "ocr/ocr_memory.h"
#include "ocr/page_file_service.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// Page files held in memory: each "file" is a list of (type, width) pages; pages read back as images
// of that type and width, one row high; a grey page is white but for a first pixel of 40.
class FakePageFiles : public PageFileService {
 public:
  struct Page {
    int32_t type;
    int32_t width;
  };
  std::map<std::string, std::vector<Page>> tiffs;
  std::map<std::string, Page> bmps;
  int failPage = -1;
  int askedLevel = -1;
  int answer = 90;
  std::vector<std::string> log;

  TiffFile* TiffOpenRead(const char* path) override {
    if (!tiffs.count(path)) return nullptr;
    current_ = path;
    page_ = 0;
    return reinterpret_cast<TiffFile*>(&handle_);
  }
  TiffFile* TiffOpenWrite(const char* path) override {
    if (std::string(path).find("readonly") != std::string::npos) return nullptr;
    current_ = path;
    tiffs[path].clear();
    return reinterpret_cast<TiffFile*>(&handle_);
  }
  int ReadTiffImage(TiffFile*, ImageRecord* image) override {
    if (page_ == failPage) return -5;
    const Page& p = tiffs[current_][page_];
    if (CreateImage(image, 1, p.width, p.type) != 0) return -1;
    if (p.type == kImageGrey) {
      std::fill(image->bits, image->bits + image->stride, 255);
      image->bits[0] = 40;
    }
    return 0;
  }
  int NextTIFFImage(TiffFile*) override { return ++page_ < static_cast<int>(tiffs[current_].size()); }
  uint16_t TiffCompression(TiffFile*) override { return 4; }
  int WriteTiffImage(TiffFile*, const ImageRecord* image, int compression) override {
    log.push_back("page " + std::to_string(image->width) + " compression " + std::to_string(compression));
    tiffs[current_].push_back({image->type, image->width});
    return 0;
  }
  void TiffClose(TiffFile*) override { log.push_back("close"); }
  ImageList* LoadBmpFile(const char* path) override {
    if (!bmps.count(path)) return nullptr;
    ImageList* list = NewImageList();
    ImageRecord page;
    CreateImage(&page, 1, bmps[path].width, bmps[path].type);
    PutInShell(list, &page);
    return list;
  }
  int SaveBmpFile(const char* path, const ImageList* list) override {
    if (std::string(path).find("readonly") != std::string::npos) return 0;
    bmps[path] = {list->items[0]->type, list->items[0]->width};
    return 1;
  }
  int AutoThresholdLevel(const ImageRecord*) override { return 50; }
  int AskThresholdLevel(int level) override {
    askedLevel = level;
    return answer;
  }

 private:
  int handle_ = 0;  // the one open file's address
  std::string current_;
  int page_ = 0;
};

class ImageListTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPageFileService(&files); }
  void TearDown() override { SetPageFileService(nullptr); }

  std::vector<int32_t> Widths(const ImageList* list) {
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < GetListCount(list); ++i) widths.push_back(GetListItem(list, i)->width);
    return widths;
  }

  FakePageFiles files;
};

}  // namespace

TEST_F(ImageListTest, PutInShellTakesOverThePixels) {
  ImageList* list = NewImageList();
  ImageRecord page;
  ASSERT_EQ(CreateImage(&page, 2, 3, kImageBilevel), 0);
  ASSERT_EQ(PutInShell(list, &page), 0);
  EXPECT_EQ(GetListItem(list, 0)->bits, page.bits) << "the record is copied, the pixels are not";
  EXPECT_EQ(list->capacity, 128);
  EXPECT_EQ(GetListItem(list, 1), nullptr);
  EXPECT_EQ(GetListItem(list, -1), nullptr);
  for (int i = 1; i < 129; ++i) {
    ImageRecord more;
    CreateImage(&more, 1, 1, kImageBilevel);
    ASSERT_EQ(PutInShell(list, &more), 0);
  }
  EXPECT_EQ(list->capacity, 256);

  ReportCapture reports;
  ImageRecord spare;
  CreateImage(&spare, 1, 1, kImageBilevel);
  OcrFailNextAllocations(1);
  EXPECT_EQ(PutInShell(list, &spare), -1);
  EXPECT_THAT(reports.errors(), ::testing::ElementsAre("PutInShell: Out of memory"));
  EXPECT_EQ(list->count, 129);
  FreeImageData(&spare);
  FreeImageList(list);

  // A shallow free leaves the pixels to their owner.
  ImageRecord owned;
  CreateImage(&owned, 1, 8, kImageBilevel);
  owned.bits[0] = 0x81;
  ImageList* borrowed = NewImageList();
  PutInShell(borrowed, &owned);
  FreeImageListShallow(borrowed);
  EXPECT_EQ(owned.bits[0], 0x81);
  FreeImageData(&owned);
}

TEST_F(ImageListTest, ReadsEveryTiffPage) {
  files.tiffs["three.tif"] = {{kImageBilevel, 10}, {kImageGrey, 20}, {kImageBilevel, 30}};
  TiffFile* file = files.TiffOpenRead("three.tif");
  ImageList* list = ReadTiffPages(file);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Widths(list), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(GetImageType(GetListItem(list, 1)), kImageGrey) << "read as they are";
  FreeImageList(list);

  files.failPage = 1;
  EXPECT_EQ(ReadTiffPages(files.TiffOpenRead("three.tif")), nullptr);
  EXPECT_EQ(ReadTiffPages(nullptr), nullptr);
}

TEST_F(ImageListTest, ConvertedPagesAreBilevel) {
  files.tiffs["mixed.tif"] = {{kImageBilevel, 10}, {kImageGrey, 20}};
  files.tiffs["colour.tif"] = {{kImageBilevel, 10}, {kImageColour, 20}};

  ImageList* list = ReadTiffPagesConverted(files.TiffOpenRead("mixed.tif"), false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(list, 1)), kImageBilevel);
  EXPECT_TRUE(GetBilevelPixel(GetListItem(list, 1), 0, 0)) << "40 is below the automatic level 50";
  EXPECT_FALSE(GetBilevelPixel(GetListItem(list, 1), 1, 0));
  EXPECT_EQ(files.askedLevel, -1);
  FreeImageList(list);

  files.answer = 30;  // the user lowers the level in the dialog
  list = ReadTiffPagesConverted(files.TiffOpenRead("mixed.tif"), true);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(files.askedLevel, 50);
  EXPECT_FALSE(GetBilevelPixel(GetListItem(list, 1), 0, 0)) << "40 is not below 30";
  FreeImageList(list);

  EXPECT_EQ(ReadTiffPagesConverted(files.TiffOpenRead("colour.tif"), false), nullptr);
}

TEST_F(ImageListTest, FilePagesTryBmpThenTiff) {
  files.bmps["page.bmp"] = {kImageBilevel, 77};
  files.tiffs["pages.tif"] = {{kImageGrey, 5}, {kImageGrey, 6}};
  uint16_t compression = 0;
  ImageList* bmp = ReadImageFilePages("page.bmp", &compression, false);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(Widths(bmp), (std::vector<int32_t>{77}));
  EXPECT_EQ(compression, 0);
  FreeImageList(bmp);

  ImageList* tiff = ReadImageFilePages("pages.tif", &compression, false);
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(compression, 4);
  EXPECT_EQ(GetImageType(GetListItem(tiff, 0)), kImageBilevel);
  EXPECT_EQ(files.log.back(), "close");
  FreeImageList(tiff);

  ImageList* raw = ReadImageFilePages("pages.tif", &compression);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(raw, 1)), kImageGrey);

  EXPECT_EQ(ReadImageFilePages("missing.tif", &compression), nullptr);

  files.log.clear();
  EXPECT_EQ(WriteTiffPages("out.tif", raw, 32773), 0);
  EXPECT_EQ(files.log, (std::vector<std::string>{"page 5 compression 32773", "page 6 compression 32773", "close"}));
  EXPECT_EQ(WriteTiffPages("readonly/out.tif", raw, 4), -1);
  EXPECT_EQ(SaveFirstPageBmp("first.bmp", raw), 0);
  EXPECT_EQ(files.bmps["first.bmp"].width, 5);
  EXPECT_EQ(SaveFirstPageBmp("readonly/first.bmp", raw), -2);
  FreeImageList(raw);
}

TEST(PageFileService, NullServiceOpensNothing) {
  SetPageFileService(nullptr);
  uint16_t compression = 7;
  EXPECT_EQ(ReadImageFilePages("/nonexistent.tif", &compression, true), nullptr);
  EXPECT_EQ(compression, 7);
  ImageList* list = NewImageList();
  EXPECT_EQ(WriteTiffPages("/tmp/x.tif", list, 4), -1);
  EXPECT_EQ(SaveFirstPageBmp("/tmp/x.bmp", list), -2);
  FreeImageList(list);
}
