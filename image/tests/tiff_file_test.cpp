/*
 * Saves pages to a scratch directory and reads them back, checking pixels, tags, resolutions and
 * the behaviour on failure. Files are looked at in up to three ways: through the library's own
 * reader, through the raw directory entries that ReadTiffDirectories finds, and through the
 * tiffinfo program. WriteFixture calls libtiff directly to make layouts for the reader alone.
 * Pages obtained from a list live as long as that list, so comparisons come before ImgFreeList.
 * Message verbosity and the software text are settings of the whole library, which makes the order
 * of steps matter where they change.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QProcess>
#include <ctime>
#include <functional>
#include <random>
#include <regex>

#include "image/image_api.h"
#include "image/tests/test_images.h"
#include "image/tests/tiff_probe.h"
#include "image/threshold_prompt.h"
#include "image/tiff_file.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"

namespace {

void RandomPage(ImageRecord* image, int type, int width, int height, unsigned seed) {
  ASSERT_EQ(CreateImage(image, height, width, type), 0);
  // A fixed seed gives the same page on every run, so a failure can be repeated. In bilevel pages
  // about one pixel in three is set.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (type == IMAGE_GRAY) GetImageRow(image, y)[x] = static_cast<uint8_t>(random());
      else if (random() % 3 == 0) SetBilevelPixel(GetImageRow(image, y), x);
    }
}

// Pixels that differ, inside the width of each row.
int Differences(const ImageRecord* a, const ImageRecord* b) {
  // A different type or size gives -1 rather than a count, so a test expecting 0 fails instead of
  // reading rows of unequal length.
  if (GetImageType(a) != GetImageType(b) || GetImageWidth(a) != GetImageWidth(b) ||
      GetImageHeight(a) != GetImageHeight(b))
    return -1;
  int differences = 0;
  for (int y = 0; y < GetImageHeight(a); ++y)
    for (int x = 0; x < GetImageWidth(a); ++x) {
      const uint8_t* ra = GetImageRow(a, y);
      const uint8_t* rb = GetImageRow(b, y);
      // Pixels are compared one by one and not as whole bytes, since the unused bits at the end of
      // a bilevel row carry no meaning.
      differences += GetImageType(a) == IMAGE_GRAY ? ra[x] != rb[x] : GetBilevelPixel(ra, x) != GetBilevelPixel(rb, x);
    }
  return differences;
}

// A TIFF written with libtiff itself, for layouts that our writer does not make.
struct Fixture {
  // The defaults describe a plain 20 by 6 bilevel file; a test changes just the fields it is
  // about. A resolution of 0 means that its tag is left out.
  int width = 20, height = 6;
  uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = COMPRESSION_NONE;
  uint16_t orientation = 0;  // 0: no tag
  int unit = -1;             // -1: no tag
  double xResolution = 0, yResolution = 0;
  uint16_t samples = 1;
};

// Pixel (x, y) of a fixture's stored scanline y: set for black when min-is-white.
bool FixtureBit(int x, int y) { return (x * 7 + y * 3) % 5 == 0; }

void WriteFixture(const std::string& path, const Fixture& f) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, f.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Two rows to a strip makes even the small default file hold three strips, so the reader has to
  // join them.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  if (f.orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, f.orientation);
  if (f.unit >= 0) TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, f.unit);
  if (f.xResolution > 0) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, f.xResolution);
  if (f.yResolution > 0) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, f.yResolution);
  // The scanline size follows from the width, bits and samples, so those tags must be set before
  // this call.
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
  for (int y = 0; y < f.height; ++y) {
    // Black bits are added with OR below, so bits of the previous row would remain without this.
    // It also leaves the rows of a four-bit fixture all zero.
    std::fill(line.begin(), line.end(), 0);
    for (int x = 0; x < f.width; ++x) {
      // The bytes identify their position: at the default size the largest is 19 × 10 + 5 = 195,
      // which still fits, and a shifted row or column shows up as a wrong value.
      if (f.bits == 8) line[x] = static_cast<uint8_t>(x * 10 + y);
      else if (f.bits == 1 && FixtureBit(x, y)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    ASSERT_GE(TIFFWriteScanline(tiff, line.data(), y, 0), 0);
  }
  TIFFClose(tiff);
}

// What Debian's tiffinfo says of a file.
QString TiffInfo(const std::string& path) {
  QProcess process;
  process.start(QStringLiteral("tiffinfo"), {QString::fromStdString(path)});
  // A missing program, a timeout after 30 seconds or an error exit gives an empty string, which
  // then fails the caller's checks on the text.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The only page of a file read with ImgReadFile, or nullptr.
ImageRecord* ReadOnlyPage(const std::string& path, ItemList** list) {
  uint16_t status = 0;
  *list = ImgReadFile(path.c_str(), &status);
  // The page belongs to the list, which the caller frees. A list of several pages also gives
  // nullptr but is still handed back through `list`.
  return *list && GetListCount(*list) == 1 ? GetListItem(*list, 0) : nullptr;
}

}  // namespace

TEST(TiffFile, PagesRoundTripInEveryCompression) {
  ScratchDir dir;
  ScopedImage bilevelA, gray, bilevelB;
  // Widths 37 and 19 end inside a byte or a padded row, while 64 fills its bytes exactly, so both
  // kinds of row end are covered.
  ASSERT_NO_FATAL_FAILURE(RandomPage(bilevelA.get(), IMAGE_BILEVEL, 37, 23, 1));
  ASSERT_NO_FATAL_FAILURE(RandomPage(gray.get(), IMAGE_GRAY, 19, 11, 2));
  ASSERT_NO_FATAL_FAILURE(RandomPage(bilevelB.get(), IMAGE_BILEVEL, 64, 5, 3));
  SetImageXResolution(bilevelA.get(), 300);
  SetImageYResolution(bilevelA.get(), 150);
  const struct {
    int format;
    uint16_t compression;
    bool withGray;
  } cases[] = {
      {IMG_FORMAT_TIFF_RAW, 1, true},
      {IMG_FORMAT_TIFF_PACKBITS, 32773, true},
      {IMG_FORMAT_TIFF_G4, 4, false},
      {IMG_FORMAT_TIFF_G4_ALT, 4, false},
      {IMG_FORMAT_TIFF_RAW_ALT, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    std::vector<const ImageRecord*> pages{bilevelA.get(), bilevelB.get()};
    // The grey page goes between the two bilevel ones, so the pixel format changes twice within
    // one file. Group 4 codes bilevel data only, and those cases leave it out.
    if (c.withGray) pages.insert(pages.begin() + 1, gray.get());
    const std::string path = dir.file("pages.tif").toStdString();
    ASSERT_EQ(ImgSaveMultipage(path.c_str(), pages.data(), static_cast<int>(pages.size()), c.format), 0);

    const auto directories = ReadTiffDirectories(ReadBytes(path));
    ASSERT_EQ(directories.size(), pages.size());
    // The compression is a 16-bit value in a 32-bit field, hence the mask.
    for (const auto& d : directories) EXPECT_EQ(d.at(259).value & 0xFFFF, c.compression);
    const QString info = TiffInfo(path);
    // A second opinion from a program that does not share the library's code: agreement between
    // our own writer and reader could hide an error made in both.
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory at offset")), static_cast<int>(pages.size())) << info.toStdString();
    EXPECT_EQ(info.count(c.compression == 4 ? QStringLiteral("Compression Scheme: CCITT Group 4")
                         : c.compression == 1 ? QStringLiteral("Compression Scheme: None")
                                              : QStringLiteral("Compression Scheme: PackBits")),
              static_cast<int>(pages.size()));
    EXPECT_TRUE(info.contains(QStringLiteral("Resolution: 300, 150"))) << info.toStdString();
    EXPECT_EQ(info.contains(QStringLiteral("Bits/Sample: 8")), c.withGray);

    uint16_t status = 0;
    ItemList* list = ImgReadFile(path.c_str(), &status);
    ASSERT_NE(list, nullptr);
    // The status reports the compression found in the file, not an error code, when reading
    // succeeds.
    EXPECT_EQ(status, c.compression);
    ASSERT_EQ(GetListCount(list), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Differences(GetListItem(list, i), pages[i]), 0) << "page " << i;
    EXPECT_EQ(GetImageXResolution(GetListItem(list, 0)), 300);
    EXPECT_EQ(GetImageYResolution(GetListItem(list, 0)), 150);
    ImgFreeList(list);
  }
}

TEST(TiffFile, ReadsCompressionsOfOtherWriters) {
  ScratchDir dir;
  const struct {
    uint16_t bits, compression;
  } cases[] = {{1, COMPRESSION_LZW}, {8, COMPRESSION_LZW}, {1, COMPRESSION_CCITTFAX3}, {1, COMPRESSION_CCITTFAX4},
               {1, COMPRESSION_PACKBITS}, {8, COMPRESSION_NONE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
    const std::string path = dir.file("other.tif").toStdString();
    Fixture f;
    f.bits = c.bits;
    f.compression = c.compression;
    // These choices let stored data be compared directly: a grey byte is its own brightness, and a
    // set bit is black.
    f.photometric = c.bits == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    ASSERT_NO_FATAL_FAILURE(WriteFixture(path, f));
    ItemList* list = nullptr;
    ImageRecord* page = ReadOnlyPage(path, &list);
    ASSERT_NE(page, nullptr);
    // Wrong pixels are counted and checked once, so a broken decoder gives one failure for each
    // case and not one for each pixel.
    int wrong = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        wrong += c.bits == 8 ? Gray(page, x, y) != x * 10 + y : GetBilevelPixel(GetImageRow(page, y), x) != FixtureBit(x, y);
    EXPECT_EQ(wrong, 0);
    ImgFreeList(list);
  }
}

TEST(TiffFile, DirectoryTagsAsWritten) {
  ScratchDir dir;
  ScopedImage page;
  ASSERT_NO_FATAL_FAILURE(RandomPage(page.get(), IMAGE_BILEVEL, 30, 9, 4));
  SetImageXResolution(page.get(), 300);
  SetImageYResolution(page.get(), 300);
  const std::string path = dir.file("tags.tif").toStdString();
  ASSERT_EQ(ImgSave(path.c_str(), page.get(), IMG_FORMAT_TIFF_RAW_ALT), 0);
  auto dirs = ReadTiffDirectories(ReadBytes(path));
  ASSERT_EQ(dirs.size(), 1u);
  auto& d = dirs[0];
  // The keys are TIFF tag numbers: 256 and 257 are width and height, 258 bits per sample, 259
  // compression, 262 photometric, 277 samples per pixel, 278 rows per strip and 284 the planar
  // layout.
  EXPECT_EQ(d[256].numbers, std::vector<uint32_t>{30});
  EXPECT_EQ(d[257].numbers, std::vector<uint32_t>{9});
  EXPECT_EQ(d[258].numbers, std::vector<uint32_t>{1});
  EXPECT_EQ(d[259].numbers, std::vector<uint32_t>{1});
  EXPECT_EQ(d[262].numbers, std::vector<uint32_t>{0}) << "min-is-white";
  EXPECT_EQ(d[277].numbers, std::vector<uint32_t>{1});
  EXPECT_EQ(d[278].numbers, std::vector<uint32_t>{9}) << "one strip";
  EXPECT_EQ(d[284].numbers, std::vector<uint32_t>{1});
  // Resolutions are stored as fractions, here 300 / 1, so two numbers are expected.
  EXPECT_EQ(d[282].numbers, (std::vector<uint32_t>{300, 1}));
  EXPECT_EQ(d[283].numbers, (std::vector<uint32_t>{300, 1}));
  EXPECT_EQ(d.count(296), 0u) << "no ResolutionUnit: readers take inches";
  EXPECT_EQ(d[305].text, "ZURUR");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(d[306].text, m, std::regex(R"((\d{4}):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d))"))) << d[306].text;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0, while the month written in the file counts from 1.
  EXPECT_EQ(std::stoi(m[2]), local.tm_mon + 1) << "month from 01";

  ScopedImage gray;
  ASSERT_NO_FATAL_FAILURE(RandomPage(gray.get(), IMAGE_GRAY, 5, 4, 5));
  ASSERT_EQ(ImgSave(path.c_str(), gray.get(), IMG_FORMAT_TIFF_RAW_ALT), 0);
  // `d` refers into the old contents of `dirs`, so from here on the entries are reached through
  // `dirs` again.
  dirs = ReadTiffDirectories(ReadBytes(path));
  EXPECT_EQ(dirs[0][262].numbers, std::vector<uint32_t>{1}) << "grey min-is-black";
  EXPECT_EQ(dirs[0][258].numbers, std::vector<uint32_t>{8});

  // ImgSave writes Group 4 for any code but 40; ImgSaveList takes 1 as uncompressed.
  ASSERT_EQ(ImgSave(path.c_str(), page.get(), IMG_FORMAT_TIFF_RAW), 0);
  // The format asked for was the uncompressed one, yet the tag reads 4, as ImgSave treats this
  // code differently from ImgSaveMultipage.
  EXPECT_EQ(ReadTiffDirectories(ReadBytes(path))[0][259].numbers, std::vector<uint32_t>{4});
  // The text applies to files written from now on, so the default had to be checked before this
  // call.
  SetTiffSoftwareText("Other");
  TiffHandle* handle = TiffOpenWrite(path.c_str());
  ASSERT_EQ(WriteTiffRaw(handle, page.get()), 0);
  // Closing completes the file; its directory can be read only after that.
  ASSERT_EQ(TiffClose(handle), 0);
  EXPECT_EQ(ReadTiffDirectories(ReadBytes(path))[0][305].text, "Other");
}

TEST(TiffFile, ResolutionOrientationAndPolarityOnReading) {
  ScratchDir dir;
  const std::string path = dir.file("read.tif").toStdString();
  // Without tags 200 dpi is assumed. Centimetre values are multiplied by 2.54 and rounded: 118.11
  // × 2.54 = 299.9994 becomes 300. In the four-inch cases the expected vertical value is 2400 / 4
  // = 600 and the horizontal one is that times x / y: 600 × 2 / 1 = 1200, and 600 × 2000 / 200 =
  // 6000.
  const struct {
    const char* name;
    int width, unit;
    double x, y;
    int dpiX, dpiY;
  } resolutions[] = {
      {"no tags", 20, -1, 0, 0, 200, 200},
      {"inches", 20, RESUNIT_INCH, 300, 600, 300, 600},
      {"no unit tag: inches", 20, -1, 300, 300, 300, 300},
      {"centimetres, rounded", 20, RESUNIT_CENTIMETER, 118.11, 118.11, 300, 300},
      {"centimetres of 300 dpi", 20, RESUNIT_CENTIMETER, 300 / 2.54, 300 / 2.54, 300, 300},
      // Scanners and image tools write "no unit" beside dots per inch: values that both lie in the
      // page resolution range are read as such; others keep the four inches wide.
      {"no unit, page-range values: dots per inch", 2400, RESUNIT_NONE, 200, 200, 200, 200},
      {"no unit, page-range values of another aspect", 2400, RESUNIT_NONE, 300, 150, 300, 150},
      {"no unit, values outside the range: four inches wide", 2400, RESUNIT_NONE, 2, 1, 1200, 600},
      {"no unit, one value outside the range: four inches wide", 2400, RESUNIT_NONE, 2000, 200, 6000, 600},
  };
  for (const auto& r : resolutions) {
    Fixture f;
    f.width = r.width;
    f.unit = r.unit;
    f.xResolution = r.x;
    f.yResolution = r.y;
    ASSERT_NO_FATAL_FAILURE(WriteFixture(path, f));
    ItemList* list = nullptr;
    ImageRecord* page = ReadOnlyPage(path, &list);
    ASSERT_NE(page, nullptr) << r.name;
    EXPECT_EQ(GetImageXResolution(page), r.dpiX) << r.name;
    EXPECT_EQ(GetImageYResolution(page), r.dpiY) << r.name;
    ImgFreeList(list);
  }

  MessageLog log;
  // The orientation message has level 2, so the verbosity is raised for the layouts below and set
  // to 1 at the end of the test.
  SetLibraryVerbosity(2);
  const struct {
    uint16_t orientation, photometric;
    bool flipped, inverted, warned;
  } layouts[] = {
      {1, PHOTOMETRIC_MINISWHITE, false, false, false}, {4, PHOTOMETRIC_MINISWHITE, true, false, false},
      {3, PHOTOMETRIC_MINISWHITE, false, false, true},  {1, PHOTOMETRIC_MINISBLACK, false, true, false},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(testing::Message() << "orientation " << l.orientation << " photometric " << l.photometric);
    // One log serves the whole loop. Without clearing, the warning for orientation 3 would still
    // be found in the layout after it.
    MessageLog::Lines().clear();
    Fixture f;
    f.orientation = l.orientation;
    f.photometric = l.photometric;
    ASSERT_NO_FATAL_FAILURE(WriteFixture(path, f));
    ItemList* list = nullptr;
    ImageRecord* page = ReadOnlyPage(path, &list);
    ASSERT_NE(page, nullptr);
    int wrong = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        // In orientation 4 the first stored row is the bottom of the page, so with six rows page
        // row 0 must show stored row 5. Orientation 3 is expected just as stored, with a warning.
        const bool stored = FixtureBit(x, l.flipped ? f.height - 1 - y : y);
        // In a min-is-black file a set bit is white, so black is expected exactly where the stored
        // bit is clear.
        wrong += GetBilevelPixel(GetImageRow(page, y), x) != (stored != l.inverted);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(log.Contains("2 LoadTiff: Orientation non geree: 3"), l.warned);
    if (l.inverted) {
      // Written back it is min-is-white with the same black pixels.
      ASSERT_EQ(SaveTiffUncompressed(path.c_str(), page), 0);
      EXPECT_EQ(ReadTiffDirectories(ReadBytes(path))[0][262].numbers, std::vector<uint32_t>{0});
      ItemList* again = nullptr;
      // The second list is separate from the first, whose page stays in memory for the comparison
      // although its file has been overwritten.
      ImageRecord* reread = ReadOnlyPage(path, &again);
      ASSERT_NE(reread, nullptr);
      EXPECT_EQ(Differences(reread, page), 0);
      ImgFreeList(again);
    }
    ImgFreeList(list);
  }
  SetLibraryVerbosity(1);
}

TEST(TiffFile, UnsupportedAndDamagedFilesGiveErrors) {
  ScratchDir dir;
  const std::string path = dir.file("bad.tif").toStdString();
  MessageLog log;
  Fixture fourBits;
  fourBits.bits = 4;
  fourBits.photometric = PHOTOMETRIC_MINISBLACK;
  ASSERT_NO_FATAL_FAILURE(WriteFixture(path, fourBits));
  TiffHandle* handle = TiffOpenRead(path.c_str());
  ASSERT_NE(handle, nullptr);
  ImageRecord untouched{};
  // A marker value, to show that the refused load did not clear or overwrite the caller's record.
  untouched.offsetX = 5;
  EXPECT_EQ(ReadTiffImage(handle, &untouched), IMG_UNSUPPORTED);
  EXPECT_EQ(untouched.dib, nullptr);
  EXPECT_EQ(untouched.offsetX, 5) << "a failed load leaves the record";
  EXPECT_EQ(TiffClose(handle), 0);
  EXPECT_TRUE(log.Contains("1 LoadTIFF: Image N&B et 256 niveaux de gris seulement"));

  Fixture rgb;
  rgb.bits = 8;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  ASSERT_NO_FATAL_FAILURE(WriteFixture(path, rgb));
  ItemList* list = nullptr;
  EXPECT_EQ(ReadOnlyPage(path, &list), nullptr);
  // ReadOnlyPage returns nullptr for a list of several pages too, so the list itself is checked to
  // show that nothing was read.
  EXPECT_EQ(list, nullptr);

  // Damage a good two-page file in several ways.
  Fixture good;
  good.width = 64;
  // Forty rows at two to a strip make 20 strips, so the strip offsets and byte counts are arrays
  // stored outside their directory entries. WriteFixture writes a single directory.
  good.height = 40;
  ASSERT_NO_FATAL_FAILURE(WriteFixture(path, good));
  const std::vector<uint8_t> original = ReadBytes(path);
  const TiffDirectory first = ReadTiffDirectories(original).at(0);
  // The bytes are taken by value, so each case damages its own copy and `original` stays whole. In
  // a directory entry the count is 4 bytes in and the value or offset 8 bytes in, which explains
  // the + 4 and + 8 below; position 4 of the file holds the offset of the first directory.
  auto patch32 = [&](std::vector<uint8_t> bytes, size_t at, uint32_t v) {
    PutLE32(bytes.data(), at, v);
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated in the strips", std::vector<uint8_t>(original.begin(), original.begin() + original.size() / 3)},
      {"truncated in the directory", std::vector<uint8_t>(original.begin(), original.end() - 20)},
      {"first directory past the end", patch32(original, 4, 0x7FFFFFF0)},
      {"strip offsets past the end", patch32(original, first.at(273).at + 8, 0x7FFFFF00)},
      {"absurd width", patch32(original, first.at(256).at + 8, 0x7FFFFFFF)},
      {"zero width", patch32(original, first.at(256).at + 8, 0)},
      {"zero strips", patch32(original, first.at(273).at + 4, 0)},
      {"zero strip byte counts", patch32(original, first.at(279).at + 4, 0)},
      {"not a TIFF", std::vector<uint8_t>(200, 'x')},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    uint16_t status = 0;
    ItemList* pages = ImgReadFile(path.c_str(), &status);
    EXPECT_EQ(pages, nullptr) << c.name;
    // A failed EXPECT does not end the loop, so a list that was returned against expectation is
    // still freed.
    ImgFreeList(pages);
    EXPECT_EQ(ImgReadTiffFile(path.c_str(), 0), nullptr) << c.name;
  }
}

TEST(TiffFile, FailedWritesLeaveThePreviousFile) {
  ScratchDir dir;
  const std::string path = dir.file("keep.tif").toStdString();
  ScopedImage page, gray, colour;
  ASSERT_NO_FATAL_FAILURE(RandomPage(page.get(), IMAGE_BILEVEL, 16, 16, 6));
  ASSERT_NO_FATAL_FAILURE(RandomPage(gray.get(), IMAGE_GRAY, 16, 16, 7));
  ASSERT_EQ(CreateImage(colour.get(), 4, 4, IMAGE_RGB24), 0);
  ASSERT_EQ(SaveTiffG4(path.c_str(), page.get()), 0);
  const std::vector<uint8_t> before = ReadBytes(path);

  MessageLog log;
  // The page that cannot be saved comes second, so the failure strikes when a valid page has
  // already been handled. The existing file must survive that as well.
  const ImageRecord* grayList[] = {page.get(), gray.get()};
  EXPECT_EQ(ImgSaveMultipage(path.c_str(), grayList, 2, IMG_FORMAT_TIFF_G4), IMG_TIFF_ERROR)
      << "Group 4 takes bilevel pages only";
  const ImageRecord* colourList[] = {page.get(), colour.get()};
  EXPECT_EQ(ImgSaveMultipage(path.c_str(), colourList, 2, IMG_FORMAT_TIFF_RAW), IMG_UNSUPPORTED);
  EXPECT_TRUE(log.Contains("1 CompressTIFF: Ne gere pas ce type d'image"));
  EXPECT_EQ(ImgSave(path.c_str(), colour.get(), IMG_FORMAT_TIFF_G4), IMG_UNSUPPORTED);
  // The whole file is compared, which would also reveal an old page rewritten with equal pixels
  // but different bytes.
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.tif"}) << "no temporary file left";

  EXPECT_EQ(ImgSave(dir.file("missing/x.tif").toStdString().c_str(), page.get(), 40), IMG_TIFF_ERROR);
  ItemList* list = NewImageList();
  // The two functions report a path in a missing directory differently: ImgSave gives
  // IMG_TIFF_ERROR, and ImgSaveList with this empty list gives IMG_FAILURE.
  EXPECT_EQ(ImgSaveList(dir.file("missing/x.tif").toStdString().c_str(), list, IMG_FORMAT_TIFF_RAW), IMG_FAILURE);
  EXPECT_EQ(ImgSaveList(path.c_str(), list, 7), IMG_UNSUPPORTED);
  FreeImageList(list);

  TiffHandle* writer = TiffOpenWrite(dir.file("w.tif").toStdString().c_str());
  // Moving to the next page is for reading; on a handle opened for writing it is refused with a
  // message, and the handle must still be closed.
  EXPECT_EQ(NextTIFFImage(writer), IMG_UNSUPPORTED);
  EXPECT_TRUE(log.Contains("1 NextTIFFImage: fichier TIFF pas en lecture"));
  TiffClose(writer);
}

TEST(TiffFile, ConvertedReadingThresholdsGrayPages) {
  ScratchDir dir;
  const std::string path = dir.file("gray.tif").toStdString();
  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 4, 8, IMAGE_GRAY), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) GetImageRow(gray.get(), y)[x] = x < 4 ? 10 : 200;
  ASSERT_EQ(ImgSave(path.c_str(), gray.get(), IMG_FORMAT_TIFF_RAW_ALT), 0);

  uint16_t status = 0;
  ItemList* asIs = ImgReadFile(path.c_str(), &status);
  ASSERT_NE(asIs, nullptr);
  EXPECT_EQ(GetImageType(GetListItem(asIs, 0)), IMAGE_GRAY);
  ImgFreeList(asIs);

  // Static, so the lambda can set it without a capture. It starts at -1, which no grey level can
  // be, to tell whether the prompt was called.
  static int proposed = -1;
  const ThresholdLevelPrompt prompt = [](int level) {
    proposed = level;
    return 5;  // below every value: all white
  };
  // With no prompt the automatic level is used: 10 lies below 30 and turns black, 200 stays white.
  ItemList* quiet = ImgReadImageFile(path.c_str(), nullptr, &status);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(proposed, -1) << "not asked";
  EXPECT_EQ(BilevelRows(GetListItem(quiet, 0))[0], "####....");
  ImgFreeList(quiet);
  ItemList* asked = ImgReadImageFile(path.c_str(), prompt, &status);
  ASSERT_NE(asked, nullptr);
  // The level offered is 30, but the answer of 5 is the one applied, so the left half turns white
  // as well.
  EXPECT_EQ(proposed, 30) << "the automatic level is offered";
  EXPECT_EQ(BilevelRows(GetListItem(asked, 0))[0], "........");
  ImgFreeList(asked);
}

TEST(TiffFile, AppendedPagesAndFailedAppendsKeepTheFile) {
  ScratchDir dir;
  const std::string path = dir.file("pages.tif").toStdString();
  ScopedImage first, second;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(first.get(), {"#.......", "........"}));
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(second.get(), {"......#.", ".#......"}));
  ASSERT_EQ(SaveTiffG4(path.c_str(), first.get()), IMG_OK);
  const std::vector<uint8_t> onePage = ReadBytes(path);
  // Each stage of saving is made to fail in turn. `fail` ends with its loop pass, so the append
  // after the loop can succeed.
  for (SaveStep step : {SaveStep::kWrite, SaveStep::kFlush, SaveStep::kCommit}) {
    FailingSaves fail(step);
    EXPECT_EQ(AppendTiffPage(path.c_str(), second.get(), TIFF_CCITT_G4), IMG_TIFF_ERROR) << static_cast<int>(step);
    EXPECT_EQ(ReadBytes(path), onePage) << static_cast<int>(step);
  }
  // The new page uses another compression than the first, since each page of a TIFF names its own.
  ASSERT_EQ(AppendTiffPage(path.c_str(), second.get(), TIFF_PACKBITS), IMG_OK);
  uint16_t status = 0;
  ItemList* pages = ImgReadFile(path.c_str(), &status);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(GetListCount(pages), 2);
  // The old page keeps its place and its pixels, and the appended one follows it.
  EXPECT_EQ(BilevelRows(GetListItem(pages, 0)), BilevelRows(first.get()));
  EXPECT_EQ(BilevelRows(GetListItem(pages, 1)), BilevelRows(second.get()));
  ImgFreeList(pages);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}
