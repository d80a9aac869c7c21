// The recognition page list: its walk, the entries it owns (a score part with its pages), the
// entry texts, a page entry's image loaded on demand, and Save As.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <tiffio.h>

#include "image/document/recognition_page_list.h"
#include "image/page/page_holder.h"
#include "platform/resources.h"
#include "platform/testing/scratch_dir.h"

namespace {

// The cases build lists of heap-allocated entries and check how they are walked, split, loaded and
// saved, and how unusable files are reported. The walk is state inside the list: GetFirst starts
// it, GetNext moves it on, and GetCurrent is null once it has passed the end. A list owns its
// entries until TakeAll hands them to the caller. In the file cases a result code from
// CountImageFilePages is passed on to the functions that choose the refusal message, and a save is
// judged by the pages and files left in a scratch folder.
TEST(RecognitionPageList, WalkOwnershipAndEntryTexts) {
  CRecognitionPageList list;
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  // This page sits in the part's own list. The walk below does not go down into it: GetNext leads
  // from the part straight to the loose page.
  auto* pages = new CRecognitionPageList;
  pages->Append(new RecognitionPageItem(QStringLiteral("/scans/a.tif"), 1, nullptr));
  auto* part = new RecognitionPageItem(QStringLiteral("Violin"), 0, pages);
  auto* loose = new RecognitionPageItem(QStringLiteral("/scans/b.tif"), 2, nullptr);
  list.Append(part);
  list.Append(loose);
  // An entry with a list of its own is kind 1, a part; one with a null list is kind 2, a page.
  EXPECT_EQ(part->Kind(), 1);
  EXPECT_EQ(loose->Kind(), 2);
  EXPECT_EQ(list.GetFirst(), part);
  EXPECT_EQ(list.GetCurrent(), part);
  EXPECT_EQ(list.GetNext(), loose);
  EXPECT_EQ(list.GetCurrent(), loose);
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  // After TakeAll the entries belong to the caller, so they are deleted here and the list's
  // destructor has nothing left to free.
  const std::vector<RecognitionPageItem*> taken = list.TakeAll();
  EXPECT_EQ(list.Count(), 0);
  for (RecognitionPageItem* item : taken) delete item;  // the part deletes its pages

  // The page number is padded to two places, so 1 gives "p  1" and 12 gives "p 12". A file with a
  // single page gets no number.
  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 1, 3), QStringLiteral("name.tif p  1"));
  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 12, 12), QStringLiteral("name.tif p 12"));
  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 1, 1), QStringLiteral("name.tif"));
}

// Parts longer than 64 pages go on in new parts after every 64th page; shorter ones stay whole.
TEST(RecognitionPageList, LongPartsGoOnInNewParts) {
  CRecognitionPageList list;
  // The pages go into the outer list behind their part entry, not into the part's own list; a
  // part's pages are those that follow it.
  const auto part = [&](const char* name, int pages) {
    list.Append(new RecognitionPageItem(QString::fromLatin1(name), 0, new CRecognitionPageList));
    for (int p = 1; p <= pages; ++p) list.Append(new RecognitionPageItem(QStringLiteral("f.tif"), p, nullptr));
  };
  part("Exact", 64);
  // 129 pages are 64 + 64 + 1, so this part needs two new parts. These are the 2 that the split
  // returns, as exactly 64 pages need none.
  part("Long", 129);
  part("Short", 1);
  EXPECT_EQ(SplitLongRecognitionParts(list), 2);
  QStringList parts;
  std::vector<int> firstPages;
  // Name and page count are joined in one string, so that a single comparison checks names, sizes
  // and order.
  for (const RecognitionPartSize& p : RecognitionPartSizes(list)) parts << QStringLiteral("%1:%2").arg(p.name).arg(p.pages);
  EXPECT_EQ(parts, (QStringList{"Exact:64", "Long:64", "Long (2):64", "Long (3):1", "Short:1"}));
  // The pages keep their order: the new part starts at page 65.
  for (RecognitionPageItem* e = list.GetFirst(); e; e = list.GetNext())
    if (e->path == QStringLiteral("Long (2)")) {
      // GetNext moves the same walk that the loop uses, so the loop carries on behind page 65.
      EXPECT_EQ(list.GetNext()->page, 65);
    }
  // A second run finds no part over 64 pages and changes nothing.
  EXPECT_EQ(SplitLongRecognitionParts(list), 0);
}

TEST(RecognitionPageList, PageImageLoadedWhenFirstNeeded) {
  RecognitionPageItem item(QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif"), 1, nullptr);
  // Reading the pageImage member does not load anything; only GetPageImage() does. The same
  // pointer from the second call shows that the image was kept.
  EXPECT_EQ(item.pageImage.GetImage(), nullptr);
  const ImageRecord* image = item.GetPageImage()->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_GT(GetImageWidth(image), 1000);
  EXPECT_EQ(item.GetPageImage()->GetImage(), image) << "loaded once";
}

}  // namespace

namespace {

// The result code is dropped, as the callers compare the count alone.
int rplPages(const QString& path) {
  int count = 0;
  CountImageFilePages(QFile::encodeName(path).constData(), &count);
  return count;
}

// Save As: a new file, onto an existing file (no work file left), and with a page that cannot be
// loaded (the target keeps its pages, the work file goes, the message names the file).
TEST(RecognitionPageList, SaveAsReplacesTheTargetOnlyWhenEveryPageWasWritten) {
  ScratchDir dir;
  const QString choir = QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif");
  const QString target = dir.file(QStringLiteral("pages.TIF"));
  // The list is returned as a raw pointer that the caller owns, so each call is wrapped in a
  // unique_ptr. A path may occur twice and then gives two pages.
  const auto listOf = [&](std::initializer_list<QString> paths) {
    auto* list = new CRecognitionPageList;
    for (const QString& p : paths) list->Append(new RecognitionPageItem(p, 1, nullptr));
    return list;
  };
  QString error;
  std::unique_ptr<CRecognitionPageList> two(listOf({choir, choir}));
  ASSERT_TRUE(SaveRecognitionPages(*two, target, 0x40028, &error)) << error.toStdString();
  EXPECT_EQ(rplPages(target), 2);
  std::unique_ptr<CRecognitionPageList> three(listOf({choir, choir, choir}));
  ASSERT_TRUE(SaveRecognitionPages(*three, target, 0x40028, &error)) << error.toStdString();
  // Three pages, not 2 + 3 = 5: the save replaces the file and does not append to it.
  EXPECT_EQ(rplPages(target), 3);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pages.TIF")}) << "no work file left";
  // The first page can be loaded and the second cannot, so the save fails with one good page ahead
  // of the bad one.
  std::unique_ptr<CRecognitionPageList> failing(listOf({choir, dir.file(QStringLiteral("missing.tif"))}));
  EXPECT_FALSE(SaveRecognitionPages(*failing, target, 0x40028, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Warning: File save failed\n"))) << error.toStdString();
  // The message ends with the target's path, not with that of the missing page.
  EXPECT_TRUE(error.endsWith(target));
  EXPECT_EQ(rplPages(target), 3) << "the target keeps its pages";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pages.TIF")});
}

}  // namespace

namespace {

// An RGB TIFF of 4 x 4 pixels.
void rplWriteColourTiff(const QString& path) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  // A fatal assertion leaves only this function, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
  // Four pixels of three interleaved samples make 12 bytes: red, green, blue and grey. The same
  // row is written four times.
  uint8_t row[12] = {200, 10, 10, 10, 200, 10, 10, 10, 200, 90, 90, 90};
  for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(tif, row, y, 0);
  TIFFClose(tif);
}

// An 8-bit run-length compressed bitmap of 2 x 2 pixels.
void rplWriteRleBitmap(const QString& path) {
  // 54 bytes of headers (14 + 40), a palette of 256 × 4 = 1024 bytes and 8 bytes of data, 1086 in
  // all. What is not set below stays zero.
  QByteArray b(54 + 1024 + 8, '\0');
  // Writes the low n bytes of v, lowest first, as the bitmap format wants them: the data offset
  // 1078 = 0x436 becomes 36 04 00 00.
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = char(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, uint32_t(b.size()), 4);
  put(10, 54 + 1024, 4);
  put(14, 40, 4);
  put(18, 2, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 8, 2);
  put(30, 1, 4);  // BI_RLE8
  put(34, 8, 4);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(b);
}

// Files the list cannot take: a colour image, a compressed bitmap, a damaged file and a missing one.
TEST(RecognitionPageList, RefusedFilesAreToldApart) {
  ScratchDir dir;
  const QString colour = dir.file(QStringLiteral("colour.tif")), rle = dir.file(QStringLiteral("rle.bmp")),
                damaged = dir.file(QStringLiteral("damaged.tif"));
  ASSERT_NO_FATAL_FAILURE(rplWriteColourTiff(colour));
  ASSERT_NO_FATAL_FAILURE(rplWriteRleBitmap(rle));
  QFile bad(damaged);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("II*\0garbage that is no image");
  // Closing flushes the bytes to disk before the file is opened again by its path.
  bad.close();
  const struct {
    QString path;
    unsigned message;
  } cases[] = {{colour, 63041}, {rle, 63057}, {damaged, kDamagedImage}, {dir.file(QStringLiteral("none.tif")), kDamagedImage}};
  // The colour image and the compressed bitmap each have a message of their own, while the damaged
  // and the missing file share one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    int count = 0;
    const int result = CountImageFilePages(QFile::encodeName(c.path).constData(), &count);
    EXPECT_NE(result, 0) << "the file is refused";
    // Only the start is compared, so the text may go on after the resource string.
    const QString text = ImageFileRefusalText(c.path, result);
    EXPECT_TRUE(text.startsWith(LoadResString(c.message))) << text.toStdString();
    EXPECT_EQ(RecognitionFileRefusal(c.path, result), c.message);
  }
}

}  // namespace
