/*
 * Checks how scanned pages are loaded, saved, cropped and given a resolution, using CPageImage and
 * the PageHolder functions on small files in a scratch directory. Pages are spelled as rows of '#'
 * and '.', so what comes back can be compared with what was drawn. Two conventions for black meet
 * here: PageRows reads a held page, where black is a clear bit, and BilevelRows reads a library
 * image, where black is a set bit. The last test covers the dialog that reports page errors.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "image/bmp_file.h"
#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "image/page/page_image.h"
#include "platform/ui/modal.h"
#include "shell/error_report_dialog.h"
#include "image/page/tests/page_fixtures.h"
#include "image/tests/tiff_probe.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Neither page equals its own mirror image, upside-down copy or inverse, so a flipped, inverted or
// wrongly chosen page cannot compare equal.
const std::vector<std::string> kPageA = {"#.......", "........", "...##...", "........"};
const std::vector<std::string> kPageB = {"........", ".#......", "........", ".......#"};

std::string Path(const ScratchDir& dir, const char* name) { return dir.file(QString::fromLatin1(name)).toStdString(); }

// Gives -1 when the file cannot be read, so a failed read cannot pass for a page count.
int TiffPageCount(const std::string& path) {
  ItemList* list = ImgReadFile(path.c_str(), nullptr);
  const int count = list ? GetListCount(list) : -1;
  ImgFreeList(list);
  return count;
}

TEST(PageFiles, AFailedLoadKeepsTheHeldPage) {
  ScratchDir dir;
  const std::string twoPages = Path(dir, "two.tif"), text = Path(dir, "notes.tif");
  ASSERT_TRUE(WriteRowsTiff(twoPages, {kPageA, kPageB}, PHOTOMETRIC_MINISWHITE));
  std::ofstream(text) << "not an image\n";
  struct Case {
    const char* what;
    // An empty path is turned into a null pointer in the call below.
    std::string path;
    // Counted from 1, so 3 lies beyond the two-page file.
    int page;
    int status;
  } cases[] = {
      {"page beyond the file", twoPages, 3, PAGE_NOT_IN_FILE},
      {"a text file", text, 1, PAGE_UNREADABLE},
      {"a missing file", Path(dir, "missing.tif"), 1, PAGE_FAILURE},
      {"no path", "", 1, PAGE_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPageImage page;
    // Page 2 is loaded first because the text and missing-file cases ask for page 1: finding
    // kPageB afterwards shows that the old page was kept.
    ASSERT_EQ(page.LoadPage(twoPages.c_str(), 2, 0), PAGE_OK);
    EXPECT_EQ(page.LoadPage(c.path.empty() ? nullptr : c.path.c_str(), c.page, 0), c.status);
    EXPECT_EQ(page.GetStatus(), c.status);
    ASSERT_NE(page.GetImage(), nullptr);
    EXPECT_EQ(PageRows(page.GetImage()), kPageB);
  }
}

// A black pixel of every kind of file is a clear bit with the palette {black, white}, and saving
// writes it back black.
TEST(PageFiles, BlackIsAClearBitAndSavesBlack) {
  ScratchDir dir;
  const std::string minWhite = Path(dir, "white.tif"), minBlack = Path(dir, "black.tif"), bmp = Path(dir, "page.bmp");
  ASSERT_TRUE(WriteRowsTiff(minWhite, {kPageA}, PHOTOMETRIC_MINISWHITE));
  ASSERT_TRUE(WriteRowsTiff(minBlack, {kPageA}, PHOTOMETRIC_MINISBLACK));
  {
    ScopedImage library;
    ASSERT_NO_FATAL_FAILURE(DrawBilevel(library.get(), kPageA));
    // SaveBmpFile takes a list, so the drawing is copied into a record and put into one.
    ItemList* list = NewImageList();
    ImageRecord copy{};
    ASSERT_EQ(CopyImage(&copy, library.get()), 0);
    ASSERT_EQ(PutInShell(list, &copy), 0);
    ASSERT_TRUE(SaveBmpFile(bmp.c_str(), list));
    FreeImageList(list);
  }
  for (const std::string& file : {minWhite, minBlack, bmp}) {
    SCOPED_TRACE(file);
    CPageImage page;
    ASSERT_EQ(page.LoadPage(file.c_str(), 1, 0), PAGE_OK);
    EXPECT_EQ(PageRows(page.GetImage()), kPageA);
    const RgbQuad* palette = GetImagePalette(page.GetImage());
    // The three bytes add up to 0 only if each is 0, and to 765 only if each is 255, so the sums
    // prove pure black and pure white.
    EXPECT_EQ(palette[0].rgbRed + palette[0].rgbGreen + palette[0].rgbBlue, 0);
    EXPECT_EQ(palette[1].rgbRed + palette[1].rgbGreen + palette[1].rgbBlue, 3 * 255);
    const std::string saved = file + ".saved.tif";
    // SavePage counts pages from 0, whereas LoadPage above counts from 1.
    ASSERT_EQ(page.SavePage(saved.c_str(), IMG_FORMAT_TIFF_G4, 0), PAGE_OK);
    EXPECT_EQ(PageRows(page.GetImage()), kPageA) << "the page is inverted back after saving";
    ItemList* back = ImgReadFile(saved.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    // Read with BilevelRows because this image comes straight from the library; PageRows would
    // return the inverse of kPageA.
    EXPECT_EQ(BilevelRows(GetListItem(back, 0)), kPageA) << "the library reads black as set bits";
    ImgFreeList(back);
  }
}

TEST(PageFiles, SavingAboveTheFirstPage) {
  ScratchDir dir;
  CPageImage page;
  // The rectangle covers columns 1 and 2 of rows 1 and 2, which gives the two ".##....." rows
  // expected below.
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 8, 4, {QRect(1, 1, 2, 2)}));

  // Index 2 on a missing file writes a file of one page.
  const std::string fresh = Path(dir, "fresh.tif");
  EXPECT_EQ(page.SavePage(fresh.c_str(), IMG_FORMAT_TIFF_G4, 2), PAGE_OK);
  EXPECT_EQ(TiffPageCount(fresh), 1);

  // Pages 2 and 3 after a grey page leave it grey and byte for byte as it was.
  const std::string grey = Path(dir, "grey.tif");
  // '+' is written as 128, a middle grey that a conversion to bilevel could not keep.
  ASSERT_TRUE(WriteRowsTiff(grey, {{"#+.#", "+..+", "....", "##++"}}, PHOTOMETRIC_MINISBLACK, true));
  // Read before the saves, since they change the file that the comparison below needs in its first
  // state.
  ItemList* before = ImgReadFile(grey.c_str(), nullptr);
  ASSERT_NE(before, nullptr);
  // Index 1 is just past the only page, so the save appends; index 2 then does the same to a file
  // of two pages.
  EXPECT_EQ(page.SavePage(grey.c_str(), IMG_FORMAT_TIFF_G4, 1), PAGE_OK);
  EXPECT_EQ(page.SavePage(grey.c_str(), IMG_FORMAT_TIFF_G4, 2), PAGE_OK);
  ItemList* after = ImgReadFile(grey.c_str(), nullptr);
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(GetListCount(after), 3);
  const ImageRecord* first = GetListItem(after, 0);
  EXPECT_EQ(GetImageType(first), IMAGE_GRAY);
  const ImageRecord* original = GetListItem(before, 0);
  // Four bytes are the whole width of a grey row here, so any padding after them is not compared.
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(GetImageRow(first, y), GetImageRow(original, y), 4), 0) << "row " << y;
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(BilevelRows(GetListItem(after, i)), (std::vector<std::string>{"........", ".##.....", ".##.....", "........"}));
  ImgFreeList(before);
  ImgFreeList(after);
  EXPECT_EQ(PageRows(page.GetImage())[1], ".##.....") << "the page itself is kept";

  // A page the file cannot take (24 bits) fails and leaves the file whole.
  CPageImage colour;
  ImageRecord*& image = *colour.GetHolder();
  image = ImgNewEmpty();
  // CreateImage takes the height before the width: this is 8 wide and 4 high, the size of kPageA,
  // so only the pixel type sets it apart.
  ASSERT_EQ(CreateImage(image, 4, 8, IMAGE_RGB24), 0);
  const std::string kept = Path(dir, "kept.tif");
  ASSERT_TRUE(WriteRowsTiff(kept, {kPageA}, PHOTOMETRIC_MINISWHITE));
  const auto bytes = ReadBytes(kept);
  EXPECT_EQ(colour.SavePage(kept.c_str(), IMG_FORMAT_TIFF_G4, 1), PAGE_FAILURE);
  EXPECT_EQ(ReadBytes(kept), bytes);
  // The three are fresh.tif, grey.tif and kept.tif; a leftover from the successful saves would
  // raise the count too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file is left";
}

TEST(PageFiles, PageDpiIsStable) {
  struct Case {
    int dpi;
    // 72 is kept although it is below kMinPageDpi, so GetPageDpi does not apply the 100 to 1200
    // range of the recognition check; 30000 is replaced by 300.
    int expected;
  } cases[] = {{300, 300}, {600, 600}, {72, 72}, {30000, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    CPageImage page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page, 8, 8));
    SetImageXResolution(page.GetImage(), c.dpi);
    SetImageYResolution(page.GetImage(), c.dpi);
    // Asking three times would show a drift if a call wrote a changed value back to the page.
    for (int call = 0; call < 3; ++call) {
      int x = 0, y = 0;
      GetPageDpi(page.GetHolder(), &x, &y);
      EXPECT_EQ(x, c.expected) << "call " << call;
      EXPECT_EQ(y, c.expected) << "call " << call;
    }
  }
  // Starting from -1 proves that the zeros are written by the call.
  int x = -1, y = -1;
  GetPageDpi(nullptr, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(PageFiles, HolderFunctions) {
  ScratchDir dir;
  const std::string file = Path(dir, "two.tif");
  ASSERT_TRUE(WriteRowsTiff(file, {kPageA, kPageB}, PHOTOMETRIC_MINISWHITE));
  int count = 0;
  EXPECT_EQ(CountImageFilePages(file.c_str(), &count), 0);
  EXPECT_EQ(count, 2);
  // The count still holds 2 from the call before, so the 0 below shows that a failed call resets
  // it.
  EXPECT_EQ(CountImageFilePages(Path(dir, "none.tif").c_str(), &count), -1);
  EXPECT_EQ(count, 0);

  PageHolder holder = nullptr;
  EXPECT_EQ(LoadPageFile(file.c_str(), 3, &holder), PAGE_NOT_IN_FILE);
  EXPECT_EQ(holder, nullptr);
  ASSERT_EQ(LoadPageFile(file.c_str(), 1, &holder), 0);
  EXPECT_EQ(PageRows(*holder), kPageA);

  // A crop reaching past the page is clipped to it.
  EXPECT_EQ(CropPage(holder, RECT{2, -5, 100, 3}), 0);
  // The crop becomes columns 2 to 7 and rows 0 to 2, right and bottom being exclusive. The black
  // pair at columns 3 and 4 of row 2 moves to columns 1 and 2.
  EXPECT_EQ(PageRows(*holder), (std::vector<std::string>{"......", "......", ".##..."}));
  EXPECT_EQ(FreePageHolder(&holder), 0);
  EXPECT_EQ(holder, nullptr);
  // The first call set the holder to null, so a second one is reported as -1.
  EXPECT_EQ(FreePageHolder(&holder), -1);

  CPageImage blank;
  // MakePage passes 1 as the third argument; 0 is refused and leaves the page without an image.
  EXPECT_EQ(blank.CreateBlank(8, 8, 0), PAGE_FAILURE);
  EXPECT_EQ(blank.GetImage(), nullptr);
  EXPECT_EQ(ReportPageImageError(0), 0);
}

}  // namespace

namespace {

// A page error sounds and shows the Error Report dialog; no error shows nothing.
TEST(PageFiles, AnErrorShowsTheErrorReport) {
  int shown = 0;
  PushModalScript([&shown](QDialog& d) {
    shown += dynamic_cast<ErrorReportDialog*>(&d) != nullptr;
    // Closes the dialog, which would otherwise wait for a user and hold up the test.
    d.reject();
  });
  EXPECT_EQ(ReportPageImageError(0), 0);
  // The script is still waiting, which shows that no dialog opened to use it up.
  EXPECT_EQ(PendingModalScripts(), 1);
  EXPECT_EQ(ReportPageImageError(PAGE_NOT_IN_FILE), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(PendingModalScripts(), 0);
}

}  // namespace
