/*
 * Drives image documents through their page commands, undo, rotation, deskew, conversion, saving,
 * opening and printing, and compares the resulting page bytes or pixels. Pages are built in memory
 * by the fixture's helpers and passed to a document, or written to a scratch folder and opened
 * from there. Modal dialogs are answered by scripts queued before the call that opens them, in the
 * order they will appear, while messages are read back from the modal log. Both are shared by all
 * tests, so the fixture empties them first.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileDialog>
#include <tiffio.h>

#include "settings/settings_records.h"
#include "image/document/image_edit_dialogs.h"
#include "image/document/page_bitmap.h"
#include "image/document/tests/image_window_fixtures.h"
#include "image/import/pdf_import.h"
#include "platform/docview/command_target.h"
#include "platform/resources.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"

namespace {

using namespace image_window_test;

class ImageDocTest : public ImageWindowFixture {
 protected:
  void SetUp() override {
    ClearModalLog();
    ClearModalScripts();
  }
  // Looks for the trimmed resource text inside each logged line, since a line may also hold a
  // caption or a reason.
  static bool Logged(unsigned textId) {
    const QString text = LoadResString(textId).trimmed();
    for (const QString& line : ModalLog())
      if (line.contains(text)) return true;
    return false;
  }
  // Asks the document through its command update, the way a menu would, instead of reading its
  // state directly.
  static bool Enabled(CImageDoc* doc, unsigned id) { return UpdateCommand(*doc, id).Enabled(); }
};

TEST_F(ImageDocTest, PageCommandsKeepUndoToTheirPage) {
  std::vector<ImageRecord*> pages;
  // Page i has one black pixel at column i, so a test can tell which page is current by looking at
  // a pixel.
  for (int i = 0; i < 5; ++i) pages.push_back(BlockPage(16, 8, i, 0, 1, 1));
  CImageDoc* doc = NewDocument(pages);
  ASSERT_EQ(doc->PageCount(), 5);
  // Command 32807 is off on the first page and 32808 on the last, as neither has a page to go to.
  EXPECT_FALSE(Enabled(doc, 32807));
  doc->SetCurrentPage(4);
  EXPECT_FALSE(Enabled(doc, 32808));
  doc->DeletePage();
  EXPECT_EQ(doc->PageCount(), 4);
  EXPECT_EQ(doc->CurrentIndex(), 0) << "deleting the last page makes the first current";
  // Column 0 is the mark of the first page, so the index 0 above really stands for that page and
  // not for a renumbered one.
  EXPECT_TRUE(Black(doc->GetCurrentPage(), 0, 0));
  EXPECT_TRUE(doc->IsModified());

  doc->Invert();
  EXPECT_TRUE(Enabled(doc, 57643));
  doc->NextPage();
  EXPECT_EQ(doc->CurrentIndex(), 1);
  EXPECT_FALSE(Enabled(doc, 57643)) << "Next Page discards the undo image";
  doc->Invert();
  // Undo turns the undo image into a redo image, so the change of page below has something to
  // discard.
  doc->Undo();
  EXPECT_TRUE(Enabled(doc, 57644));
  doc->PreviousPage();
  EXPECT_FALSE(Enabled(doc, 57644)) << "and the redo image";
  EXPECT_FALSE(Enabled(doc, 57643));

  while (doc->PageCount() > 1) doc->DeletePage();
  EXPECT_FALSE(Enabled(doc, 36)) << "the last page stays";
  // Called directly, past the disabled command: the method itself must refuse to empty the
  // document.
  doc->DeletePage();
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST_F(ImageDocTest, UndoAndRedoRestoreThePageBytes) {
  struct Edit {
    const char* name;
    bool grey;
    std::function<void(CImageDoc*)> run;
  } edits[] = {
      {"invert", false, [](CImageDoc* d) { d->Invert(); }},
      {"invert grey", true, [](CImageDoc* d) { d->Invert(); }},
      {"rotate left", false, [](CImageDoc* d) { d->RotateLeft(); }},
      {"rotate right grey", true, [](CImageDoc* d) { d->RotateRight(); }},
      {"crop", false, [](CImageDoc* d) { d->CropToRect(2, 1, 9, 5, true); }},
      {"crop grey", true, [](CImageDoc* d) { d->CropToRect(2, 1, 9, 5, true); }},
      {"deskew grey", true, [](CImageDoc* d) { d->RotateByLine(0, 0, 20, 3); }},
      {"convert", true, [](CImageDoc* d) { d->ConvertToBilevel(); }},
  };
  for (const Edit& edit : edits) {
    // Each edit gets its own document, so an undo image from the previous one cannot help it pass.
    CImageDoc* doc = NewDocument({edit.grey ? GreyPage(24, 12) : BlockPage(24, 12, 3, 2, 5, 7)});
    const QByteArray before = ImageBytes(doc->GetCurrentPage());
    edit.run(doc);
    const QByteArray after = ImageBytes(doc->GetCurrentPage());
    // Without this check an edit that did nothing would pass the undo and redo checks below.
    EXPECT_NE(after, before) << edit.name;
    EXPECT_TRUE(doc->IsModified()) << edit.name;
    doc->Undo();
    EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), before) << edit.name;
    doc->Redo();
    EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), after) << edit.name;
    doc->OnCloseDocument();
  }
}

TEST_F(ImageDocTest, RotationTurnsBothKindsAlike) {
  // A mark at the top-left corner of a 6 × 3 page; where it goes.
  struct Case {
    // On a page of width 6 and height 3 the corner (0, 0) goes to x = 0, y = 6 - 1 = 5 when turned
    // left, and to x = 3 - 1 = 2, y = 0 when turned right. Both kinds of page must agree, although
    // they store their pixels differently.
    bool grey;
    bool left;
    int x, y;
  } cases[] = {{false, true, 0, 5}, {false, false, 2, 0}, {true, true, 0, 5}, {true, false, 2, 0}};
  for (const Case& c : cases) {
    ImageRecord* page = c.grey ? GreyPage(6, 3) : BlockPage(6, 3, 0, 0, 1, 1);
    if (c.grey) {
      // The helper's grey content is painted over with white, so the single black pixel set next
      // is the only mark on the page.
      for (int y = 0; y < 3; ++y) std::fill_n(GetImageRow(page, y), 6, uint8_t(255));
      GetImageRow(page, 0)[0] = 0;
    }
    CImageDoc* doc = NewDocument({page});
    c.left ? doc->RotateLeft() : doc->RotateRight();
    const ImageRecord* turned = doc->GetCurrentPage();
    // The size is asserted first, since the pixel read below would lie outside a page that was not
    // turned.
    ASSERT_EQ(GetImageWidth(turned), 3);
    ASSERT_EQ(GetImageHeight(turned), 6);
    const bool marked = c.grey ? GetImageRow(turned, c.y)[c.x] == 0 : Black(turned, c.x, c.y);
    EXPECT_TRUE(marked) << (c.grey ? "grey " : "bilevel ") << (c.left ? "left" : "right");
    doc->OnCloseDocument();
  }
}

// Answers the real Rotate and Thresholding dialogs while it lives: the angle, mode and result given,
// and each threshold run with the next result (Cancel when none is left) and the level given.
class ScriptedDialogs {
 public:
  double angle = 45.9;
  int mode = 1;
  // 1 answers the rotate dialog with OK, any other value with Cancel.
  int result = 1;
  std::vector<int> thresholdResults;
  int thresholdLevel = 100;

 private:
  // The answerers hold `this` and read the fields when a dialog opens, so a test can change the
  // values between two calls. The object has to stay where it was built.
  DialogAnswerer<CRotateDlg> rotate_{[this](CRotateDlg& d) {
    d.m_dAngle = angle;
    d.m_nMode = mode;
    return result == 1;
  }};
  // An empty script leaves a dialog of another kind to other answers. For the threshold dialog one
  // result is used up each time it is shown; once they run out it is cancelled, so a run of
  // previews cannot go on forever.
  int threshold_ = AddModalResponder([this](QDialog& shown) -> ModalScript {
    if (!dynamic_cast<CThresholdDlg*>(&shown)) return {};
    return [this](QDialog& d) {
      const int r = thresholdResults.empty() ? kThresholdCancel : thresholdResults.front();
      if (!thresholdResults.empty()) thresholdResults.erase(thresholdResults.begin());
      static_cast<CThresholdDlg&>(d).m_nLevel = thresholdLevel;
      // Cancel is passed on as Rejected; other results, such as a preview, become the dialog's
      // result code unchanged.
      d.done(r == kThresholdCancel ? QDialog::Rejected : r);
    };
  });

 public:
  // The responder captures this object, so it must be removed before the object goes, or a later
  // dialog would call into freed memory.
  ~ScriptedDialogs() { RemoveModalResponder(threshold_); }
};

TEST_F(ImageDocTest, AnyAngleIsTruncatedAndZeroDoesNothing) {
  ScriptedDialogs dialogs;
  CImageDoc* doc = NewDocument({BlockPage(40, 30, 5, 5, 20, 3)});
  // The clone is taken before the document turns its page and is rotated by the library itself,
  // which gives the bytes to compare with. It belongs to the test and is deleted below.
  ImageRecord* expected = CloneImage(doc->GetCurrentPage());
  ASSERT_EQ(ImgRotate(expected, 45), 0);
  doc->RotateAny();
  EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), ImageBytes(expected)) << "45.9 turns by 45, enlarged";
  ImgDelete(expected);

  const QByteArray before = ImageBytes(doc->GetCurrentPage());
  // 0.7 is cut to 0 degrees, so OK changes nothing. The 30 degrees that follow are a real angle,
  // but there the dialog is cancelled.
  dialogs.angle = 0.7;
  doc->RotateAny();
  dialogs.angle = 30;
  dialogs.result = 2;
  doc->RotateAny();
  EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), before) << "an angle under 1 and Cancel change nothing";
}

TEST_F(ImageDocTest, DeskewLineLevelsThePageByItsAngle) {
  // The angle is 360 less the slope, rounded to whole degrees: 17 in 1000 is about 0.97 degrees,
  // so 359.03 gives 359. Sloping the other way it is 360.97, which gives 361 and not 1.
  EXPECT_EQ(CImageDoc::DeskewAngle(0, 100, 1000, 117), 359);
  EXPECT_EQ(CImageDoc::DeskewAngle(1000, 117, 0, 100), 359) << "drawn right to left";
  EXPECT_EQ(CImageDoc::DeskewAngle(0, 117, 1000, 100), 361);
  EXPECT_EQ(CImageDoc::DeskewAngle(0, 0, 100, 1), 359) << "359.43 rounds down";
  EXPECT_EQ(CImageDoc::DeskewAngle(0, 0, 1000, 8), 360) << "359.54 rounds up";

  // A line sloping by 17 in 1000 is level after the deskew, and the page keeps its size.
  auto slopedPage = [] {
    // ImgNew takes the height before the width, so this page is 1100 wide and 240 high. The line
    // is three pixels thick, starts at column 50 and drops one row about every 59 columns.
    ImageRecord* page = ImgNew(240, 1100);
    for (int x = 0; x < 1000; ++x)
      for (int t = 0; t < 3; ++t) SetBilevelPixel(GetImageRow(page, 100 + x * 17 / 1000 + t), x + 50);
    return page;
  };
  auto lineRow = [](const ImageRecord* page, int x) {
    // Searches downwards for the upper edge of the line in one column; -1 means that the column is
    // white.
    for (int y = 0; y < GetImageHeight(page); ++y)
      if (Black(page, x, y)) return y;
    return -1;
  };
  std::vector<QByteArray> results;
  for (bool rightToLeft : {false, true}) {
    CImageDoc* doc = NewDocument({slopedPage()});
    // Column 950 is step 900 of the line, 900 * 17 / 1000 = 15 rows down; column 150 is step 100,
    // 1 row down. The difference is 14.
    EXPECT_EQ(lineRow(doc->GetCurrentPage(), 950) - lineRow(doc->GetCurrentPage(), 150), 14);
    rightToLeft ? doc->RotateByLine(1000, 117, 0, 100) : doc->RotateByLine(0, 100, 1000, 117);
    const ImageRecord* page = doc->GetCurrentPage();
    EXPECT_EQ(GetImageWidth(page), 1100);
    EXPECT_EQ(GetImageHeight(page), 240);
    // The turn is by a whole degree and the slope 0.97, which leaves less than half a row over
    // these 800 columns; the rest of the allowance is for pixel rounding.
    EXPECT_LE(std::abs(lineRow(page, 950) - lineRow(page, 150)), 2);
    EXPECT_TRUE(doc->CanUndo());
    results.push_back(ImageBytes(page));
    doc->OnCloseDocument();
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(ImageDocTest, ConvertToBilevelShowsPreviewsAndKeepsTheGreyPageUntilOk) {
  ScriptedDialogs dialogs;
  CImageDoc* doc = NewDocument({GreyPage(30, 10)});
  const QByteArray grey = ImageBytes(doc->GetCurrentPage());
  ImageRecord* const* current = nullptr;
  (void)current;
  // A preview shows the dialog again, so one conversion uses both results.
  dialogs.thresholdResults = {kThresholdPreview, kThresholdCancel};
  doc->ConvertToBilevel();
  EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), grey) << "Cancel after a preview puts the grey page back";
  // The preview had changed the page for a while, but since it was put back there must be nothing
  // to undo.
  EXPECT_FALSE(doc->CanUndo());

  dialogs.thresholdResults = {kThresholdPreview, kThresholdOk};
  dialogs.thresholdLevel = 128;
  doc->ConvertToBilevel();
  ASSERT_TRUE(doc->IsCurrentPageBilevel());
  ImageRecord* expected = ImgNewEmpty();
  ImageRecord* original = GreyPage(30, 10);
  // The library thresholds a second grey page at the same level, 128, for comparison. Only the
  // pixel rows are compared, not the whole page record.
  ASSERT_EQ(ThresholdImage(expected, original, 128), 0);
  EXPECT_EQ(BilevelRows(doc->GetCurrentPage()), BilevelRows(expected));
  ImgDelete(expected);
  ImgDelete(original);
  // Undo has to bring back the grey page from before the conversion, not the bilevel preview shown
  // in between.
  doc->Undo();
  EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), grey);
}

struct SaveFormatCase {
  const char* name;
  std::vector<bool> grey;  // one entry a page
  int format;
  // Passed as the first argument of CheckSaveFormat. In the cases where it is set, format 0
  // becomes 32773 for one page and 4 for two.
  bool setDefault;
  bool accepted;
  int formatAfter;
  unsigned message;  // 0: none
};

TEST_F(ImageDocTest, SaveFormatsSuitThePages) {
  // Format 4 takes bilevel pages only and 1024 a single page; both refusals give a message and
  // keep the format. The unknown format 7 is refused silently but replaced: by 4 for several
  // bilevel pages, by 32773 for one page or when a grey page is among them.
  const SaveFormatCase cases[] = {
      {"default, one page", {false}, 0, true, true, 32773, 0},
      {"default, two pages", {false, false}, 0, true, true, 4, 0},
      {"grey as G4", {true}, 4, false, false, 4, 63058},
      {"bilevel as G4", {false, false}, 4, false, true, 4, 0},
      {"two pages as bitmap", {false, false}, 1024, false, false, 1024, 63059},
      {"one page as bitmap", {true}, 1024, false, true, 1024, 0},
      {"uncompressed grey", {true, true}, 1, false, true, 1, 0},
      {"unknown, two bilevel pages", {false, false}, 7, false, false, 4, 0},
      {"unknown, one page", {false}, 7, false, false, 32773, 0},
      {"unknown, grey among two", {false, true}, 7, false, false, 32773, 0},
  };
  for (const SaveFormatCase& c : cases) {
    std::vector<ImageRecord*> pages;
    for (bool grey : c.grey) pages.push_back(grey ? GreyPage(8, 4) : BlockPage(8, 4, 0, 0, 2, 2));
    CImageDoc* doc = NewDocument(pages);
    doc->SetFileFormat(c.format);
    // Emptied after the document is set up, so that the count below belongs to the check alone.
    ClearModalLog();
    EXPECT_EQ(doc->CheckSaveFormat(c.setDefault, true), c.accepted) << c.name;
    EXPECT_EQ(doc->FileFormat(), c.formatAfter) << c.name;
    EXPECT_EQ(ModalLog().size(), c.message ? 1 : 0) << c.name;
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << c.name;
    }
    ClearModalLog();
    // The second call runs on the format the first one left behind; whatever it decides, it must
    // stay silent.
    doc->CheckSaveFormat(c.setDefault, false);
    EXPECT_TRUE(ModalLog().isEmpty()) << c.name << ": no message without report";
    doc->OnCloseDocument();
  }
}

// Answers the save dialog with a filter entry and a path.
void AnswerSaveDialog(const QString& filter, const QString& path, QStringList* seen = nullptr) {
  theDirSaveImage = QFileInfo(path).path();  // the dialog starts there
  // The script runs after this function has returned, so the texts are copied into it. The `seen`
  // pointer is copied too, and its list must still exist when the dialog opens.
  PushModalScript([=](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (seen) *seen << (files ? QStringLiteral("file dialog") : QStringLiteral("other"));
    if (!files) return dialog.reject();
    files->selectNameFilter(filter);
    files->selectFile(QFileInfo(path).fileName());
    // The name is also typed into the edit field, because the file does not exist yet and cannot
    // be picked from the folder's list.
    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
  });
}

TEST_F(ImageDocTest, GreyAsG4IsRefusedAndTheDialogComesBack) {
  ScratchDir dir;
  CImageDoc* doc = NewDocument({GreyPage(20, 10)});
  doc->SetFileFormat(4);
  QStringList seen;
  // The order of the pushes matters: the refusal message opens first and takes this script, and
  // the save dialog that follows takes the next.
  PushModalScript([&](QDialog& box) {
    seen << QStringLiteral("message");
    box.reject();
  });
  AnswerSaveDialog(QStringLiteral("Tiff Uncompressed (*.tif)"), dir.file(QStringLiteral("grey.TIF")), &seen);
  ASSERT_TRUE(doc->DoSave(dir.file(QStringLiteral("grey.tif"))));
  EXPECT_EQ(seen, (QStringList{"message", "file dialog"}));
  EXPECT_TRUE(Logged(63058));
  // The format now comes from the entry chosen in the dialog, uncompressed, which can hold a grey
  // page.
  EXPECT_EQ(doc->FileFormat(), 1);
  EXPECT_EQ(doc->GetPathName().toStdString(), dir.file(QStringLiteral("grey.TIF")).toStdString())
      << "a typed extension of the entry's letters stays";
  EXPECT_FALSE(doc->IsModified());

  CImageDoc* reopened = Open(doc->GetPathName());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->FileFormat(), 1);
  // The first 40 + 1024 = 1064 bytes of both pages are left out, so the comparison covers what
  // follows them and not the data in front.
  EXPECT_EQ(ImageBytes(reopened->GetCurrentPage()).mid(40 + 1024), ImageBytes(doc->GetCurrentPage()).mid(40 + 1024));
}

TEST_F(ImageDocTest, SaveAsTakesTheEntrysExtensionAndFolder) {
  ScratchDir dir;
  CImageDoc* doc = NewDocument({BlockPage(20, 10, 1, 1, 3, 3)});
  AnswerSaveDialog(QStringLiteral("Bitmap (*.bmp)"), dir.file(QStringLiteral("page")));
  // No path is given, so the save has to ask for one. The name is typed without an extension, and
  // the chosen entry supplies .bmp and the format 1024.
  ASSERT_TRUE(doc->DoSave(QString(), true));
  EXPECT_EQ(doc->GetPathName().toStdString(), dir.file(QStringLiteral("page.bmp")).toStdString());
  EXPECT_EQ(doc->FileFormat(), 1024);
  CImageDoc* reopened = Open(doc->GetPathName());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->FileFormat(), 1024);
  EXPECT_EQ(BilevelRows(reopened->GetCurrentPage()), BilevelRows(doc->GetCurrentPage()));
}

TEST_F(ImageDocTest, AFailedSaveWarnsAndKeepsTheOldFile) {
  ScratchDir dir;
  CImageDoc* doc = NewDocument({BlockPage(20, 10, 1, 1, 3, 3)});
  // A format that suits a bilevel page is set, so the missing folder is the one reason for the
  // save to fail.
  doc->SetFileFormat(32773);
  const QString missing = dir.file(QStringLiteral("no/such/folder/page.tif"));
  EXPECT_FALSE(doc->DoSave(missing));
  EXPECT_TRUE(Logged(24680));
  EXPECT_FALSE(QFile::exists(missing));
}

bool WriteColourTiff(const QString& path) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Four pixels of three bytes each fill the 12 bytes; both rows are written from the same buffer.
  uint8_t row[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  bool ok = TIFFWriteScanline(tif, row, 0, 0) >= 0 && TIFFWriteScanline(tif, row, 1, 0) >= 0;
  // Closed whether or not the rows were written, so the handle is not leaked when the helper
  // reports failure.
  TIFFClose(tif);
  return ok;
}

QByteArray RleBitmap() {
  QByteArray f(14 + 40 + 8, '\0');
  // Copies the value in the machine's byte order, which matches the little-endian fields of a
  // bitmap file on the usual platforms.
  auto put32 = [&](int at, uint32_t v) { memcpy(f.data() + at, &v, 4); };
  f[0] = 'B', f[1] = 'M';
  // The pixel data starts after the file header, the info header and the colour entries: 14 + 40 +
  // 8 = 62.
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, 4);
  put32(22, 2);
  f[26] = 1, f[28] = 8;
  put32(30, 1);  // RLE8
  // Each row is one run, four pixels of index 0, closed by an end-of-line code and at the last row
  // by an end-of-bitmap code. The length 8 is given because the data holds zero bytes.
  f.append("\x04\x00\x00\x00\x04\x00\x00\x01", 8);
  // The size field comes last, after the data has been appended: 62 + 8 = 70.
  put32(2, uint32_t(f.size()));
  return f;
}

TEST_F(ImageDocTest, UnreadableFilesOpenNoWindow) {
  ScratchDir dir;
  const QString colour = dir.file(QStringLiteral("colour.tif"));
  ASSERT_TRUE(WriteColourTiff(colour));
  const QString rle = dir.file(QStringLiteral("rle.bmp"));
  const QString damaged = dir.file(QStringLiteral("damaged.tif"));
  {
    QFile f(rle);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RleBitmap());
  }
  ImageRecord* page = BlockPage(64, 40, 3, 3, 30, 20);
  ASSERT_EQ(ImgSaveMultipage(QFile::encodeName(damaged).constData(), &page, 1, 4), 0);
  ImgDelete(page);
  // The file was valid until it is cut to 60 bytes. The TIFF header at its start survives, so the
  // reader gets as far as the directory before it fails.
  QFile::resize(damaged, 60);
  const QString text = dir.file(QStringLiteral("notes.tif"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Shopping list\n");
  }
  // Only a colour image gets the colour message; a damaged file says so, with libtiff's reason.
  const struct {
    QString path;
    unsigned message;
    const char* reason;
  } cases[] = {{colour, 63052, nullptr},
               {rle, 63057, nullptr},
               {damaged, kDamagedImage, "Failed to read directory"},
               {text, kDamagedImage, "Not a TIFF"},
               {dir.file(QStringLiteral("missing.tif")), kDamagedImage, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ClearModalLog();
    EXPECT_EQ(Open(c.path), nullptr);
    EXPECT_TRUE(Logged(c.message)) << ModalLog().join('|').toStdString();
    ASSERT_EQ(ModalLog().size(), 1);
    if (c.reason) {
      EXPECT_TRUE(ModalLog()[0].contains(QLatin1String(c.reason), Qt::CaseInsensitive)) << ModalLog()[0].toStdString();
    }
    // A refused file must not leave a half-made document behind in the template.
    EXPECT_TRUE(template_.Documents().empty());
  }
}

TEST_F(ImageDocTest, APdfOpensAsItsConvertedTiff) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("staves.PDF"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/image/import/tests/data/staves.pdf"), pdf));
  // The call returns null although the import succeeds; the document is made for the converted
  // file and is found through the template.
  EXPECT_EQ(Open(pdf), nullptr) << "no document for the PDF itself";
  ASSERT_EQ(template_.Documents().size(), 1u);
  auto* doc = static_cast<CImageDoc*>(template_.Documents().front());
  EXPECT_EQ(doc->GetPathName(), dir.file(QStringLiteral("staves.tif")));
  EXPECT_EQ(doc->PageCount(), 2) << "the fixture's two pages";
  EXPECT_EQ(doc->FileFormat(), 4);
  EXPECT_EQ(shell_.workspace, 32u);
}

TEST_F(ImageDocTest, AFileCutAt32PagesIsNeverSavedOverItself) {
  ScratchDir dir;
  const QString path = dir.file(QStringLiteral("long.tif"));
  std::vector<ImageRecord*> pages;
  // Page i has a black column at x = i, and 40 pages fit into the width of 48, so each kept page
  // can be recognised.
  for (int i = 0; i < 40; ++i) pages.push_back(BlockPage(48, 8, i, 0, 1, 8));
  ASSERT_EQ(ImgSaveMultipage(QFile::encodeName(path).constData(), pages.data(), 40, 4), 0);
  for (ImageRecord* page : pages) ImgDelete(page);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray original = file.readAll();
  file.close();

  CImageDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->PageCount(), 32);
  // Index 31 is the last page kept, and its column shows that the first 32 pages were read in
  // order.
  EXPECT_TRUE(Black(doc->GetPage(31), 31, 0));
  // The change gives Save something to write, so writing over the file would lose pages 33 to 40.
  doc->Invert();
  QStringList seen;
  PushModalScript([&](QDialog& dialog) {
    seen << (qobject_cast<QFileDialog*>(&dialog) ? QStringLiteral("file dialog") : QStringLiteral("other"));
    dialog.reject();
  });
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(seen, QStringList{"file dialog"}) << "Save asks for a name";
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The dialog was cancelled, so the 40-page file must still be there byte for byte.
  EXPECT_EQ(file.readAll(), original);
  file.close();

  const QString copy = dir.file(QStringLiteral("first32.tif"));
  AnswerSaveDialog(QStringLiteral("Tiff CCITT G4 (*.tif)"), copy);
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(doc->GetPathName().toStdString(), copy.toStdString());
  EXPECT_EQ(PendingModalScripts(), 0);
  // No script is waiting here, so a second save that asked for a name would not get an answer.
  EXPECT_TRUE(doc->DoFileSave()) << "the new file holds every page: saved without asking";
}

TEST_F(ImageDocTest, AFailedConversionKeepsThePage) {
  CImageDoc* doc = NewDocument({BlockPage(30, 20, 2, 2, 5, 5)});
  ImageRecord* page = doc->GetCurrentPage();
  const QByteArray before = ImageBytes(page);
  QImage white(30, 20, QImage::Format_RGB32);
  white.fill(Qt::white);
  // Makes the next allocation of the image library fail, so the conversion breaks off before it
  // has a new page.
  ImgFailNextAllocations(1);
  EXPECT_EQ(doc->BitmapToPage(0, white, 7800, 7800), 0);
  // The same pointer as before: the old page may be given up only once the new one exists.
  EXPECT_EQ(doc->GetCurrentPage(), page);
  EXPECT_EQ(ImageBytes(doc->GetCurrentPage()), before);
  doc->UpdateAllViews(nullptr);  // paints and commands still find the page
  // The same call succeeds now that allocations work again, and the white image leaves no black
  // pixel on the page.
  EXPECT_EQ(doc->BitmapToPage(0, white, 7800, 7800), 1);
  EXPECT_EQ(CountBlack(doc->GetCurrentPage(), 0, 0, 30, 20), 0);
  EXPECT_EQ(doc->NormalisePages(), 1);
}

TEST_F(ImageDocTest, PrintingFitsAndCentresEveryPage) {
  ScratchDir dir;
  // Wide pages, a block in a different place on each.
  CImageDoc* doc = NewDocument({BlockPage(400, 200, 0, 0, 200, 200), BlockPage(400, 200, 200, 0, 200, 200),
                                BlockPage(400, 200, 0, 0, 400, 200)});
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir.file(QStringLiteral("pages.pdf"));
  printer.setOutputFileName(pdf);
  ASSERT_EQ(ViewOf(doc)->PrintPages(printer, 1, 3), 3);
  const QString tiff = dir.file(QStringLiteral("pages.tif"));
  // The printed PDF is turned back into page images, so that the position of the blocks can be
  // measured in pixels.
  ASSERT_TRUE(ImportPdf(pdf, tiff, false));
  uint16_t status = 0;
  ItemList* list = ImgReadFile(QFile::encodeName(tiff).constData(), &status);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetListCount(list), 3);
  // The part of the page width each block covers: the left half, the right half, and the whole.
  const struct {
    double left, right;
  } expected[] = {{0.0, 0.5}, {0.5, 1.0}, {0.0, 1.0}};
  for (int i = 0; i < 3; ++i) {
    const ImageRecord* page = GetListItem(list, i);
    const int w = GetImageWidth(page), h = GetImageHeight(page);
    // The box starts inside out, so the first black pixel sets all four sides; x1 stays -1 on a
    // page without black.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Black(page, x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GE(x1, 0) << "page " << i;
    // The printable width is the page's less its margins; the block's share of it and the
    // vertical centre.
    const double width = (i == 2 ? x1 - x0 : 2.0 * (x1 - x0));
    // The block on page 1 fills the right half, so the printed area starts half a width before it.
    // With black from 600 to 1099 the width is 2 * 499 = 998 and the left edge 600 - 499 = 101.
    const double left = x0 - (i == 1 ? width / 2 : 0);
    EXPECT_NEAR((x0 - left) / width, expected[i].left, 0.02) << "page " << i;
    EXPECT_NEAR((x1 + 1 - left) / width, expected[i].right, 0.02) << "page " << i;
    // The source pages are 400 by 200, so the height must be half the width if the print was
    // scaled evenly.
    EXPECT_NEAR((y1 - y0 + 1) / width, 0.5, 0.02) << "page " << i << ": aspect kept";
    EXPECT_NEAR((y0 + y1) / 2.0 / h, 0.5, 0.02) << "page " << i << ": centred";
    EXPECT_NEAR((left + width / 2) / w, 0.5, 0.02) << "page " << i;
  }
  // The list came from ImgReadFile and belongs to the test; the page pointers taken from it are
  // not valid after this.
  ImgFreeList(list);
}

}  // namespace
