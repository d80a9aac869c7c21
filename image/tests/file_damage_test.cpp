// Every damage of small valid TIFF and BMP files: each file cut at every length and with every
// byte changed is read or refused, and what is read saves to a file that reads back the same.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "image/bmp_file.h"
#include "image/image_api.h"
#include "image/tests/test_images.h"
#include "image/tests/tiff_probe.h"
#include "platform/testing/damage_sweep.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"

namespace {

QByteArray Bytes(const std::string& path) {
  const std::vector<uint8_t> b = ReadBytes(path);
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

void PutBytes(const std::string& path, const QByteArray& bytes) {
  WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The pages of a list as text: type, size and every pixel (not the padding of the rows).
std::string Describe(const ItemList* list, int pages) {
  std::string text;
  for (int i = 0; i < pages && i < GetListCount(list); ++i) {
    const ImageRecord* page = GetListItem(list, i);
    const int width = GetImageWidth(page), height = GetImageHeight(page);
    text += std::to_string(GetImageType(page)) + " " + std::to_string(width) + "x" + std::to_string(height) + ":";
    const int bits = GetImageHeader(page)->biBitCount;
    if (bits == 1) {
      for (const std::string& row : BilevelRows(page)) text += row;
      continue;
    }
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bits) / 8;
    for (int y = 0; y < height; ++y) text.append(reinterpret_cast<const char*>(GetImageRow(page, y)), rowBytes);
  }
  return text;
}

// Reads the bytes as a file; what is read is written in `format` and must read back the same.
testing::AssertionResult ReadOrRefused(const QByteArray& bytes, const ScratchDir& dir, int format) {
  const std::string path = dir.file("damaged").toStdString();
  PutBytes(path, bytes);
  uint16_t status = 0;
  ItemList* list = ImgReadFile(path.c_str(), &status);
  if (!list) return testing::AssertionSuccess();
  testing::AssertionResult result = testing::AssertionSuccess();
  const std::string again = dir.file("again").toStdString();
  const int pages = format == IMG_FORMAT_BMP ? 1 : GetListCount(list);
  // A page the format cannot hold is refused by the writer; what is written must read back.
  MemorySaves memory;
  if (ImgSaveList(again.c_str(), list, format) == IMG_OK) {
    PutBytes(again, memory.saved);
    ItemList* back = ImgReadFile(again.c_str(), &status);
    if (!back)
      result = testing::AssertionFailure() << "a written file does not read back";
    else if (Describe(back, pages) != Describe(list, pages) || GetListCount(back) != pages)
      result = testing::AssertionFailure() << "a written file reads back different pages";
    FreeImageList(back);
  }
  FreeImageList(list);
  return result;
}

// A small page with ink in every row.
void DrawPage(ImageRecord* page, int shift) {
  std::vector<std::string> rows;
  for (int y = 0; y < 6; ++y) {
    std::string row(21, '.');
    for (int x = (y + shift) % 4; x < 21; x += 4) row[static_cast<size_t>(x)] = '#';
    rows.push_back(row);
  }
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(page, rows));
}

TEST(FileDamage, TiffAndBmpFilesAreReadOrRefused) {
  ScratchDir dir;
  MessageLog quiet;
  ItemList* bilevel = NewImageList();
  for (int i = 0; i < 2; ++i) {
    ImageRecord page{};
    ASSERT_NO_FATAL_FAILURE(DrawPage(&page, i));
    ASSERT_EQ(PutInShell(bilevel, &page), IMG_OK);
  }
  ItemList* gray = NewImageList();
  ImageRecord grayPage{};
  ASSERT_EQ(CreateImage(&grayPage, 3, 5, IMAGE_GRAY), IMG_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) GetImageRow(&grayPage, y)[x] = static_cast<uint8_t>(40 * x + 9 * y);
  ASSERT_EQ(PutInShell(gray, &grayPage), IMG_OK);
  ItemList* colour = NewImageList();
  ImageRecord colourPage{};
  ASSERT_EQ(CreateImage(&colourPage, 2, 3, IMAGE_RGB24), IMG_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) GetImageRow(&colourPage, y)[x] = static_cast<uint8_t>(25 * x + y);
  ASSERT_EQ(PutInShell(colour, &colourPage), IMG_OK);

  const struct {
    const char* name;
    const ItemList* pages;
    int format;
  } fixtures[] = {
      {"two G4 pages", bilevel, IMG_FORMAT_TIFF_G4},
      {"two PackBits pages", bilevel, IMG_FORMAT_TIFF_PACKBITS},
      {"an uncompressed gray page", gray, IMG_FORMAT_TIFF_RAW},
      {"a 1-bit BMP", bilevel, IMG_FORMAT_BMP},
      {"a 24-bit BMP", colour, IMG_FORMAT_BMP},
  };
  for (const auto& fx : fixtures) {
    const std::string path = dir.file("good").toStdString();
    ASSERT_EQ(ImgSaveList(path.c_str(), fx.pages, fx.format), IMG_OK) << fx.name;
    const QByteArray good = Bytes(path);
    ASSERT_GT(good.size(), 60) << fx.name;
    EXPECT_TRUE(ReadOrRefused(good, dir, fx.format)) << fx.name;
    EXPECT_TRUE(SweepDamage(good, {0x80, 0x01},
                            [&](const QByteArray& bytes) { return ReadOrRefused(bytes, dir, fx.format); }))
        << fx.name;
  }
  FreeImageList(colour);
  FreeImageList(gray);
  FreeImageList(bilevel);
}

}  // namespace
