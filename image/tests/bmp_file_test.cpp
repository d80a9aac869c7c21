/*
 * Checks reading and writing of BMP files and the conversion of bitmaps held in memory blocks. The
 * file tests build bytes with MakeBmp or save a page list, put the result in a scratch directory,
 * load it again and compare pixels, resolution and status. The block tests fill a movable block
 * under a lock and convert it; a refused block must leave the image record as it was. Bilevel rows
 * are compared as text, '#' for black.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "image/bmp_file.h"
#include "image/image_api.h"
#include "image/tests/test_images.h"
#include "image/tests/tiff_probe.h"
#include "platform/testing/scratch_dir.h"

namespace {

// A BMP file: headers, palette and bottom-up rows as given.
std::vector<uint8_t> MakeBmp(int width, int height, int bitCount, const std::vector<RgbQuad>& palette,
                             const std::vector<uint8_t>& rows, uint32_t compression = 0) {
  // Both headers start zeroed, so the fields not set below, such as the size of the rows and the
  // colour counts, stay 0.
  std::vector<uint8_t> f(14 + 40);
  const uint32_t offBits = static_cast<uint32_t>(14 + 40 + 4 * palette.size());
  f[0] = 'B';
  f[1] = 'M';
  PutLE32(f.data(), 10, offBits);
  PutLE32(f.data(), 14, 40);
  PutLE32(f.data(), 18, static_cast<uint32_t>(width));
  PutLE32(f.data(), 22, static_cast<uint32_t>(height));
  PutLE16(f.data(), 26, 1);
  PutLE16(f.data(), 28, static_cast<uint16_t>(bitCount));
  PutLE32(f.data(), 30, compression);
  PutLE32(f.data(), 38, 11811);
  PutLE32(f.data(), 42, 11811);
  for (const RgbQuad& e : palette) f.insert(f.end(), {e.rgbBlue, e.rgbGreen, e.rgbRed, 0});
  f.insert(f.end(), rows.begin(), rows.end());
  // The size field can be filled in only now that palette and rows are appended; a test that wants
  // a mismatch patches it afterwards.
  PutLE32(f.data(), 2, static_cast<uint32_t>(f.size()));
  return f;
}

const RgbQuad kBlack{0, 0, 0, 0};
const RgbQuad kWhite{255, 255, 255, 0};

}  // namespace

TEST(BmpFile, WrittenBilevelLayout) {
  ScratchDir dir;
  const std::string path = dir.file("page.bmp").toStdString();
  ItemList* list = NewImageList();
  ImageRecord page{};
  ASSERT_NO_FATAL_FAILURE(
      DrawBilevel(&page, {"#....................................#", "..#..................................."}));
  ASSERT_EQ(PutInShell(list, &page), 0);
  ASSERT_TRUE(SaveBmpFile(path.c_str(), list));
  const std::vector<uint8_t> f = ReadBytes(path);
  EXPECT_EQ(GetLE32(f.data(), 10), 62u) << "14 + 40 + 8";
  EXPECT_EQ(GetLE32(f.data(), 2), f.size());
  // 38 pixels need two 32-bit words, so a row takes 8 bytes and the file 62 + 16 = 78.
  EXPECT_EQ(f.size(), 62u + 2 * ((38 + 31) / 32) * 4);
  EXPECT_EQ(GetLE32(f.data(), 54), 0x00FFFFFFu) << "entry 0 white";
  EXPECT_EQ(GetLE32(f.data(), 58), 0u) << "entry 1 black";
  EXPECT_EQ(f[62], 0x20) << "bottom row first: pixel 2";
  // The top row follows 8 bytes later, its first pixel in the highest bit.
  EXPECT_EQ(f[70], 0x80);

  uint16_t status = 0;
  ItemList* back = LoadBmpPlain(path.c_str(), &status);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(status, kBmpRead);
  EXPECT_EQ(BilevelRows(GetListItem(back, 0)), BilevelRows(&page));
  EXPECT_EQ(GetImageHeader(GetListItem(back, 0))->biXPelsPerMeter, 7800);
  FreeImageList(back);
  FreeImageList(list);
}

TEST(BmpFile, PolarityFollowsThePalette) {
  ScratchDir dir;
  const std::string path = dir.file("in.bmp").toStdString();
  // One 1-bit row of 8 pixels stored as 0xF0, padded to four bytes.
  const struct {
    const char* name;
    std::vector<RgbQuad> palette;
    const char* row;
  } cases[] = {
      {"white, black: as stored", {kWhite, kBlack}, "####...."},
      {"black, white: inverted", {kBlack, kWhite}, "....####"},
  };
  for (const auto& c : cases) {
    // 0xF0 gives pixels 0 to 3 index 1 and pixels 4 to 7 index 0, so the palette alone decides
    // which half is black.
    WriteBytes(path, MakeBmp(8, 1, 1, c.palette, {0xF0, 0, 0, 0}));
    ItemList* list = LoadBmpPlain(path.c_str(), nullptr);
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(BilevelRows(GetListItem(list, 0))[0], c.row) << c.name;
    EXPECT_EQ(GetImageHeader(GetListItem(list, 0))->biXPelsPerMeter, 11811) << "taken over unchanged";
    FreeImageList(list);
  }

  // An 8-bit colour palette: the indexes are read as grey levels, 0 black.
  std::vector<RgbQuad> colours(256, RgbQuad{0, 0, 200, 0});
  colours[0] = {0, 0, 40, 0};
  WriteBytes(path, MakeBmp(3, 1, 8, colours, {0, 7, 255, 0}));
  ItemList* list = LoadBmpPlain(path.c_str(), nullptr);
  ASSERT_NE(list, nullptr);
  const ImageRecord* gray = GetListItem(list, 0);
  EXPECT_EQ(GetImageType(gray), IMAGE_GRAY);
  // Gray takes the column first, then the row.
  EXPECT_EQ(Gray(gray, 0, 0), 0);
  EXPECT_EQ(Gray(gray, 1, 0), 7);
  EXPECT_EQ(Gray(gray, 2, 0), 255);
  FreeImageList(list);
  // A grey palette running from white: inverted so that 0 is black.
  colours[0] = kWhite;
  // Only entries 0 and 1 change and the rest stay red, so the inversion hangs on the first two.
  colours[1] = {250, 250, 250, 0};
  WriteBytes(path, MakeBmp(3, 1, 8, colours, {0, 7, 255, 0}));
  list = LoadBmpPlain(path.c_str(), nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Gray(GetListItem(list, 0), 0, 0), 255);
  FreeImageList(list);
}

TEST(BmpFile, RejectedFilesAndConversion) {
  ScratchDir dir;
  const std::string path = dir.file("in.bmp").toStdString();
  // Two 1-bit rows of 4 bytes: 14 + 40 + 8 + 8 = 70 bytes. The cases derived from this file change
  // one thing in it, so a refusal can be put down to that change.
  const std::vector<uint8_t> good = MakeBmp(8, 2, 1, {kWhite, kBlack}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
  // Offsets used with it: 2 is the file size, 10 the start of the rows, 14 the header size, 18 the
  // width and 22 the height.
  auto with32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    PutLE32(f.data(), at, v);
    return f;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  // The compressed case has 4 bytes of rows where 16 would be needed uncompressed, yet it must
  // report kBmpCompressed, so compression has to be judged before the row length.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t status;
  } cases[] = {
      {"size disagrees with the length", with32(2, static_cast<uint32_t>(good.size() + 1)), kBmpRead},
      {"RLE compressed", MakeBmp(8, 2, 8, std::vector<RgbQuad>(256), {1, 2, 3, 4}, 1), kBmpCompressed},
      {"rows start past the end", with32(10, 5000), kBmpRead},
      {"header runs into the rows", with32(14, 200), kBmpRead},
      {"more rows than the file holds", with32(22, 1000), kBmpRead},
      {"width beyond the rows", with32(18, 0x7FFFFFFF), kBmpRead},
      // 1,431,655,766 pixels of 24 bits: a row of 2^32 + 4 bytes, 4 when cut to 32 bits.
      {"row longer than 32 bits", MakeBmp(1431655766, 1, 24, {}, {0, 0, 0, 0}), kBmpRead},
      {"negative height", with32(22, static_cast<uint32_t>(-2)), kBmpRead},
      {"bit count 16", [&] { auto f = good; PutLE16(f.data(), 28, 16); return f; }(), kBmpRead},
      {"short", cut(20), kBmpRead},
      {"not BM", [&] { auto f = good; f[0] = 'X'; return f; }(), kBmpRead},
      {"BM only", cut(2), kBmpRead},
      {"B only", cut(1), kBmpRead},
      {"empty", {}, kBmpRead},
      {"a TIFF", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, kBmpRead},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // Without this the cut file would already disagree with its size field; with the field set to
    // 20, it is the incomplete header that has to be caught.
    if (std::string(c.name) == "short") PutLE32(bytes.data(), 2, static_cast<uint32_t>(bytes.size()));
    WriteBytes(path, bytes);
    uint16_t status = 0;
    EXPECT_EQ(LoadBmpPlain(path.c_str(), &status), nullptr) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
  uint16_t status = 0;
  EXPECT_EQ(LoadBmpPlain(dir.file("none.bmp").toStdString().c_str(), &status), nullptr);
  EXPECT_EQ(status, 0) << "an unreadable file leaves the status";

  WriteBytes(path, MakeBmp(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(LoadBmpConverted(path.c_str(), nullptr), nullptr) << "24-bit with conversion";
  ItemList* colour = LoadBmpPlain(path.c_str(), nullptr);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(GetImageRow(GetListItem(colour, 0), 0)[0], 1) << "colours kept as stored";
  FreeImageList(colour);

  std::vector<RgbQuad> ramp(256);
  // Entry i is grey level i, so the indexes 10 and 240 are themselves dark and light and must fall
  // on either side of the conversion's threshold.
  for (int i = 0; i < 256; ++i) ramp[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  WriteBytes(path, MakeBmp(4, 1, 8, ramp, {10, 10, 240, 240}));
  ItemList* converted = LoadBmpConverted(path.c_str(), nullptr);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(BilevelRows(GetListItem(converted, 0))[0], "##..");
  FreeImageList(converted);
}

TEST(BmpFile, SaveListWritesTheFirstPageAndKeepsTheOldFileOnFailure) {
  ScratchDir dir;
  const std::string path = dir.file("list.bmp").toStdString();
  ItemList* list = NewImageList();
  for (int i = 0; i < 3; ++i) {
    ImageRecord page{};
    // CreateImage takes the height before the width. The pages are 10, 11 and 12 pixels wide, so
    // the width read back tells which one was written.
    ASSERT_EQ(CreateImage(&page, 2, 10 + i, IMAGE_BILEVEL), 0);
    ASSERT_EQ(PutInShell(list, &page), 0);
  }
  ASSERT_EQ(ImgSaveList(path.c_str(), list, IMG_FORMAT_BMP), 0);
  uint16_t status = 0;
  ItemList* back = ImgReadFile(path.c_str(), &status);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetListCount(back), 1);
  EXPECT_EQ(GetImageWidth(GetListItem(back, 0)), 10);
  EXPECT_EQ(status, kBmpRead);
  FreeImageList(back);

  EXPECT_EQ(SaveBmpList(dir.file("missing/x.bmp").toStdString().c_str(), list), IMG_NOT_WRITTEN);
  ItemList* empty = NewImageList();
  const std::vector<uint8_t> before = ReadBytes(path);
  EXPECT_EQ(SaveBmpList(path.c_str(), empty), IMG_NOT_WRITTEN);
  EXPECT_EQ(ReadBytes(path), before);
  // Neither failed save may leave a stray file behind in the directory.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  FreeImageList(empty);
  FreeImageList(list);
}

TEST(DibConversion, MovableBlocks) {
  const struct {
    const char* name;
    int bitCount;
    std::vector<RgbQuad> palette;
    // The first byte of the only row, two pixels wide. Inversion flips all its bits, padding
    // included: 0xC0 becomes 0x3F, and the 4-bit indexes 1 and 15 in 0x1F become 14 and 0 in 0xE0.
    uint8_t stored;
    uint8_t expected;
  } cases[] = {
      {"1-bit white, black", 1, {kWhite, kBlack}, 0xC0, 0xC0},
      {"1-bit black, white", 1, {kBlack, kWhite}, 0xC0, 0x3F},
      {"4-bit ramp from black", 4, {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                     kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}, 0x1F, 0x1F},
      {"4-bit from white", 4, {kWhite, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}, 0x1F, 0xE0},
  };
  for (const auto& c : cases) {
    const size_t size = 40 + 4 * c.palette.size() + 4;
    HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
    {
      // The guard's scope ends before the conversion, so a lock count of 0 afterwards shows that
      // the conversion released its own locks.
      MemLockGuard lock(block);
      // In pixels per metre, 11811 is 300 dots per inch and 3937 is 100; the different values
      // would expose swapped directions.
      BitmapInfoHeader h{40, 2, 1, 1, static_cast<uint16_t>(c.bitCount), 0, 4, 11811, 3937, 0, 0};
      std::memcpy(lock.data(), &h, sizeof h);
      std::memcpy(lock.data() + 40, c.palette.data(), 4 * c.palette.size());
      lock.data()[size - 4] = c.stored;
    }
    ImageRecord* image = ImgNewFromDibHandle(block);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(GetImageRow(image, 0)[0], c.expected) << c.name;
    EXPECT_EQ(GetImageXResolution(image), 300) << c.name;
    EXPECT_EQ(GetImageYResolution(image), 100) << c.name;
    EXPECT_EQ(MemLockCount(block), 0u) << "unlocked again";
    ImgDelete(image);

    // One byte less leaves 3 of the row's 4 bytes, the smallest shortfall that must be refused.
    ASSERT_EQ(MemReAlloc(block, size - 1, 0), block);
    ImageRecord kept{};
    // A marker that has to survive, since a failed conversion may not touch the record.
    kept.offsetX = 9;
    EXPECT_EQ(ImgFromDibHandle(block, &kept), IMG_FAILURE) << "rows past the block: " << c.name;
    EXPECT_EQ(kept.dib, nullptr);
    EXPECT_EQ(kept.offsetX, 9);
    MemFree(block);
  }
  EXPECT_EQ(ImgNewFromDibHandle(0), nullptr);
}

TEST(DibConversion, RowsLongerThan32BitsAreRefused) {
  // 24-bit rows of 1,431,655,766 pixels are 2^32 + 4 bytes long: 4 once cut to 32 bits.
  constexpr int kWideWidth = 1431655766;
  const BitmapInfoHeader h{40, kWideWidth, 1, 1, 24, 0, 4, 11811, 11811, 0, 0};
  // Room for exactly 4 row bytes, so a row length cut to 32 bits would seem to fit.
  HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, sizeof h + 4);
  {
    MemLockGuard lock(block);
    std::memcpy(lock.data(), &h, sizeof h);
  }
  ImageRecord kept{};
  EXPECT_EQ(ImgFromDibHandle(block, &kept), IMG_FAILURE);
  EXPECT_EQ(kept.dib, nullptr);
  {
    MemLockGuard lock(block);
    EXPECT_EQ(ImgWrapDib(lock.data()), nullptr);
  }
  MemFree(block);
  ImageRecord made{};
  // The height is 1, so the row length alone makes this image too large.
  EXPECT_NE(CreateImage(&made, 1, kWideWidth, IMAGE_RGB24), IMG_OK);
  EXPECT_EQ(made.dib, nullptr);
}
